#include "processor/XmlTextGuard.h"

#include <gtest/gtest.h>

namespace
{
using Guard = cmn::XmlTextGuard;

juce::String repeat (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

// `levels` elements, each inside the one before; `leaf` inside the innermost.
juce::String nested (int levels, const juce::String& leaf = {})
{
    return repeat ("<a>", levels) + leaf + repeat ("</a>", levels);
}

// A text of exactly `bytes` UTF-8 bytes: one element holding filler text.
juce::String textOfSize (juce::int64 bytes)
{
    return "<r>" + repeat ("x", static_cast<int> (bytes) - 7) + "</r>";
}

constexpr int deep = 100000; // deep enough to run JUCE's reader out of stack

struct GuardCase
{
    const char* what;
    juce::String text;
    bool acceptable;
};

TEST (XmlTextGuard, VerdictsFollowTheNestingJuceWouldReadAndTheSize)
{
    const auto max = Guard::maxDepth;
    const GuardCase cases[] = {
        // depth and size limits
        { "depth at the limit", nested (max), true },
        { "depth one over the limit", nested (max + 1), false },
        { "childless element at the limit", nested (max - 1, "<b/>"), true },
        { "childless element one over", nested (max, "<b/>"), false },
        { "deep nesting", nested (deep), false },
        { "deep unclosed nesting", repeat ("<a>", deep), false },
        { "size at the limit", textOfSize (Guard::maxBytes), true },
        { "size one over the limit", textOfSize (Guard::maxBytes + 1), false },
        { "wide but shallow", "<r>" + repeat ("<a x=\"1\">t</a>", 10000) + "</r>", true },
        { "header, blanks and attributes", "<?xml version=\"1.0\"?>\n" + nested (max, "text") + "\n", true },

        // what JUCE's reader skips does not count
        { "deep nesting in a comment", "<r><!--" + repeat ("<a>", deep) + "--></r>", true },
        { "deep nesting in CDATA", "<r><![CDATA[" + repeat ("<a>", deep) + "]]></r>", true },
        { "deep nesting in a processing instruction", "<r><?pi " + repeat ("<a>", deep) + "?></r>", true },
        { "deep nesting in a document type", "<!DOCTYPE r " + nested (deep) + "><r/>", true },
        { "deep nesting in an attribute value", "<r v=\"" + repeat ("<a>", deep) + "\"/>", true },
        { "'>' in a single-quoted value", "<r v='" + repeat ("<a>", deep) + "'></r>", true },
        { "escaped markup in text", "<r>" + repeat ("&lt;a&gt;", deep) + "</r>", true },
        { "deep nesting after a comment",
            "<r><!-- <a> -->" + nested (max) + "</r>", false },
        { "deep nesting after CDATA", "<r><![CDATA[ <a> ]]>" + nested (max) + "</r>", false },
        { "comment ends at the first \"-->\"", "<r><!-- --> " + repeat ("<a>", deep) + " --></r>", false },
        { "comment inside a tag", "<r <!-- <a> --> v=\"1\">" + nested (max - 1) + "</r>", true },

        // unbalanced tags count as the reader descends: any end tag closes one level
        { "mismatched end tags", "<r>" + repeat ("<a></b>", deep) + "</r>", true },
        { "end tags without start tags", "<r/>" + repeat ("</a>", deep) + repeat ("<a>", deep), true },
        { "end tags that close nothing inside", "<r>" + repeat ("<a><b></x>", deep) + "</r>", false },
        { "end tag without '>'", nested (max - 1) + "</a", true },

        // where JUCE's reader goes on reading elements, the scan does too
        { "unquoted value ends the tag", "<r><a x=1 y=\"" + repeat ("<b>", deep) + "\"/></r>", false },
        { "name without value ends the tag", "<r><a x y=\"" + repeat ("<b>", deep) + "\"/></r>", false },
        { "entity swallows the comment start", "<r>&x <!-- ;" + repeat ("<a>", deep) + "--></r>", false },
        { "character reference swallows the comment start", "<r>&#1<!--" + repeat ("<a>", deep) + "--></r>",
            false },
        { "entity carries a value past its quote", "<r><a v=\"&x\";\" " + repeat ("<b>", deep) + "\"/></r>", false },
        { "predefined entities", "<r v=\"&amp;&quot;&apos;&lt;&gt;&#60;&#x3c;\">&AMP;&#62;&#x3E;</r>", true },

        // what the reader would treat in a way the scan cannot bound
        { "entity name read as markup", "<r>&<a>;</r>", false },
        { "document type with an internal subset", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false },
        { "processing instruction before text", "<r><?pi?> text</r>", false },
        { "processing instruction before an element", "<r>text <?pi?><a/></r>", true },
        { "character reference cut off by the end", "<r>&#x", false },
        { "character reference in a value cut off by the end", "<r v=\"&#x41", false },
        { "broken UTF-8", juce::String (juce::CharPointer_UTF8 ("<r>\xc3")), false },

        // texts that are not XML make the reader fail, not recurse
        { "empty", "", true },
        { "plain text", "hello", true },
        { "unterminated comment", "<r><!--" + repeat ("<a>", deep), true },
        { "unterminated header", "<?xml " + nested (deep), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Guard::isAcceptable (c.text), c.acceptable) << c.what;
}

TEST (XmlTextGuard, ParseGivesJucesElementForAcceptedTextsAndNothingOtherwise)
{
    const juce::String settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"posX\" val=\"12\"/>\n"
                                  "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\"/></VALUE>\n"
                                  "</PROPERTIES>\n";
    const auto parsed = Guard::parse (settings);
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (juce::parseXML (settings).get(), false));

    EXPECT_EQ (Guard::parse (nested (Guard::maxDepth + 1)), nullptr);
    EXPECT_EQ (Guard::parse ("<r>unclosed"), nullptr);
    EXPECT_EQ (Guard::parse ("hello"), nullptr);
}

TEST (XmlTextGuard, FilesAreCheckedBeforeAndAfterReading)
{
    const juce::TemporaryFile temporary (".xml");
    const auto file = temporary.getFile();

    EXPECT_EQ (Guard::parseFile (file), nullptr) << "missing";
    EXPECT_FALSE (Guard::isAcceptableFile (file));

    ASSERT_TRUE (file.replaceWithText (nested (Guard::maxDepth)));
    EXPECT_NE (Guard::parseFile (file), nullptr);
    EXPECT_TRUE (Guard::isAcceptableFile (file));

    ASSERT_TRUE (file.replaceWithText (nested (deep)));
    EXPECT_EQ (Guard::parseFile (file), nullptr);
    EXPECT_FALSE (Guard::isAcceptableFile (file));

    // One byte over the size limit, though shallow: refused by its size alone.
    ASSERT_TRUE (file.replaceWithText (textOfSize (Guard::maxBytes + 1)));
    ASSERT_EQ (file.getSize(), Guard::maxBytes + 1);
    EXPECT_EQ (Guard::parseFile (file), nullptr);
    EXPECT_FALSE (Guard::isAcceptableFile (file));
}
} // namespace

namespace
{
// Parses on a thread whose stack holds a few thousand levels of JUCE's reader at most.
class SmallStackParse : public juce::Thread
{
public:
    explicit SmallStackParse (const juce::String& textToParse)
        : juce::Thread ("small stack parse", smallStackBytes),
          text (textToParse)
    {
    }

    void run() override { juce::parseXML (text); }

    static constexpr size_t smallStackBytes = 1024 * 1024;

private:
    juce::String text;
};

// Random soups of the markup the scan must follow. Whatever the guard accepts, JUCE's
// reader must read on a 1 MiB stack; a text it wrongly accepted, with thousands of levels
// hidden from the scan, would crash this test.
TEST (XmlTextGuard, AcceptedRandomMarkupParsesOnASmallStack)
{
    const char* tokens[] = { "<a>", "<a>", "<a>", "<a>", "</a>", "</a>", "</a>", "<b/>", "<!--", "-->",
        "<![CDATA[", "]]>", "<?", "?>", "\"", "'", " x=", "=", " y", "&", ";", "&#x",
        "&#1", "&lt;", ">", "/>", "<", " ", "t", "</", "<!", "-", "]" };
    constexpr int numTokens = static_cast<int> (sizeof (tokens) / sizeof (tokens[0]));
    constexpr int soups = 250;
    constexpr int tokensPerSoup = 30000;

    juce::Random random (20261212);
    int accepted = 0;
    for (int soup = 0; soup < soups; ++soup)
    {
        juce::String text ("<r>");
        text.preallocateBytes (tokensPerSoup * 4);
        for (int i = 0; i < tokensPerSoup; ++i)
            text << tokens[random.nextInt (numTokens)];

        if (! Guard::isAcceptable (text))
            continue;
        ++accepted;
        SmallStackParse parse (text);
        ASSERT_TRUE (parse.startThread());
        ASSERT_TRUE (parse.waitForThreadToExit (10000)) << soup;
    }
    RecordProperty ("accepted", accepted);
    EXPECT_GT (accepted, 0);
}
} // namespace
