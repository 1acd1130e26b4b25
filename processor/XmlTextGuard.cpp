#include "processor/XmlTextGuard.h"

#include "processor/RegularFileReader.h"

namespace cmn
{
namespace
{
using CharPointer = juce::String::CharPointerType;

// The characters juce::XmlDocument takes into tag and attribute names: ASCII letters,
// digits and "_-:.", nothing from 128 to 159, and above that letters and digits.
bool isNameChar (juce::juce_wchar c) noexcept
{
    if (c == '_' || c == '-' || c == ':' || c == '.')
        return true;
    if (c >= 128 && c < 160)
        return false;
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

CharPointer findEndOfName (CharPointer p) noexcept
{
    while (isNameChar (*p))
        ++p;
    return p;
}

// Walks a text as juce::XmlDocument reads it (juce_XmlDocument.cpp: the same character
// functions and the same decisions in the same order, including how it goes on after an
// error), but keeps only the number of open elements instead of building them, in a loop
// instead of a recursion. Where the reader would recurse into an element's children the
// scan adds a level; where the reader leaves a child list (an end tag, or a child it could
// not start) it removes one. Once the reader would run out of data, no element can open
// any more and the scan stops.
class NestingScan
{
public:
    explicit NestingScan (CharPointer text) noexcept
        : input (text)
    {
    }

    // True when the reader would never hold more than maxDepth open elements and nothing
    // in the text has to be refused.
    bool run (int maxDepth)
    {
        if (input.isEmpty())
            return true;

        // The "<?xml ... ?>" header is skipped as a processing instruction.
        skipWhitespaceAndComments();
        if (outOfData)
            return true;

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0 && ! skipDocumentType())
            return ! refused;

        if (readStartTag() != StartTag::open)
            return ! refused;

        for (int depth = 1; depth > 0 && ! outOfData && ! refused;)
        {
            const auto beforeWhitespace = input;
            skipWhitespaceAndComments();
            if (outOfData)
                break;

            if (*input != '<')
            {
                // The reader goes back to the blanks and reads text up to the next '<'
                // that does not open a comment. When that is where it started (a
                // processing instruction before text), it loops there for ever.
                input = beforeWhitespace;
                skipCharacterData();
                if (input == beforeWhitespace && ! outOfData)
                    refused = true;
            }
            else if (input[1] == '/')
            {
                // Any end tag closes the innermost element, whatever its name. Without a
                // '>' the reader stays put and every open element closes on it in turn.
                const auto close = input.indexOf (static_cast<juce::juce_wchar> ('>'));
                if (close >= 0)
                    input += close + 1;
                --depth;
            }
            else if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                skipCData();
            }
            else
            {
                // An element without children still sits one level below its parent.
                const auto tag = readStartTag();
                if (tag == StartTag::none)
                    --depth; // the reader gives up on this child list
                else if (depth + 1 > maxDepth)
                    return false;
                else if (tag == StartTag::open)
                    ++depth;
            }
        }

        return ! refused;
    }

private:
    enum class StartTag
    {
        none, // no element: the reader returns nothing
        closed, // an element without children ("/>", or a tag the reader stopped reading)
        open // an element whose children the reader reads next
    };

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    // Blanks, comments and processing instructions; an unterminated one ends the data.
    void skipWhitespaceAndComments()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input != '<')
                return;

            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                input += 4;
                if (! skipPast (juce::CharPointer_ASCII ("-->"), 3))
                    return;
            }
            else if (input[1] == '?')
            {
                input += 2;
                if (! skipPast (juce::CharPointer_ASCII ("?>"), 2))
                    return;
            }
            else
            {
                return;
            }
        }
    }

    bool skipPast (juce::CharPointer_ASCII terminator, int length)
    {
        const auto found = input.indexOf (terminator);
        if (found < 0)
        {
            outOfData = true;
            return false;
        }
        input += found + length;
        return true;
    }

    // "<!DOCTYPE ... >", its end found by counting '<' and '>' as the reader does. An
    // internal subset ('[') may declare entities, which the reader expands into markup
    // (and into further entities, recursively): refused. False when the reader would not
    // go on (no end: no document at all, or refused).
    bool skipDocumentType()
    {
        input += 9;
        for (int open = 1; open > 0;)
        {
            const auto c = readNextChar();
            if (outOfData)
                return false;
            if (c == '<')
                ++open;
            else if (c == '>')
                --open;
            else if (c == '[')
                refused = true;
        }
        return ! refused;
    }

    StartTag readStartTag()
    {
        skipWhitespaceAndComments();
        if (outOfData || *input != '<')
            return StartTag::none;

        ++input;
        auto endOfName = findEndOfName (input);
        if (endOfName == input)
        {
            // the reader allows blanks between '<' and the name
            skipWhitespaceAndComments();
            endOfName = findEndOfName (input);
            if (endOfName == input)
                return StartTag::none;
        }
        input = endOfName;

        for (;;)
        {
            skipWhitespaceAndComments();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return StartTag::closed;
            }

            if (c == '>')
            {
                ++input;
                return StartTag::open;
            }

            if (! isNameChar (c))
                return StartTag::closed;

            input = findEndOfName (input);
            skipWhitespaceAndComments();
            if (readNextChar() != '=')
                return StartTag::closed;

            skipWhitespaceAndComments();
            const auto quote = *input;
            if (quote != '"' && quote != '\'')
                return StartTag::closed; // the reader stops reading this tag here

            skipQuotedValue();
        }
    }

    // A quoted attribute value. Entities are stepped over as the reader does, which may
    // carry it past the closing quote.
    void skipQuotedValue()
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();
            if (c == quote)
                return;

            --input;

            if (c == '&')
            {
                skipEntity (false);
                if (refused)
                    return;
                continue;
            }

            for (;;)
            {
                const auto character = *input;
                if (character == quote)
                {
                    ++input;
                    return;
                }
                if (character == '&')
                    break;
                if (character == 0)
                {
                    outOfData = true;
                    break;
                }
                ++input;
            }
        }
    }

    void skipCData()
    {
        input += 9;
        for (;;)
        {
            const auto c = *input;
            if (c == 0)
            {
                outOfData = true;
                return;
            }
            if (c == ']' && input[1] == ']' && input[2] == '>')
            {
                input += 3;
                return;
            }
            ++input;
        }
    }

    // Text between tags, up to the next '<' that does not open a comment.
    void skipCharacterData()
    {
        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (! (input[1] == '!' && input[2] == '-' && input[3] == '-'))
                    return;
                input += 4;
                if (! skipPast (juce::CharPointer_ASCII ("-->"), 3))
                    return;
                continue;
            }

            if (c == 0)
            {
                outOfData = true;
                return;
            }

            if (c == '&')
            {
                skipEntity (true);
                if (refused || outOfData)
                    return;
                continue;
            }

            while (*input != '<' && *input != '&' && *input != 0)
                ++input;
        }
    }

    // "&...", stepped over exactly as juce::XmlDocument::readEntity steps over it.
    void skipEntity (bool inCharacterData)
    {
        ++input;

        const struct
        {
            const char* name;
            int length;
        } predefined[] = { { "amp;", 4 }, { "quot;", 5 }, { "apos;", 5 }, { "lt;", 3 }, { "gt;", 3 } };

        for (const auto& entity : predefined)
        {
            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (entity.name), entity.length) == 0)
            {
                input += entity.length;
                return;
            }
        }

        if (*input == '#')
        {
            ++input;
            if (*input == 'x' || *input == 'X')
            {
                constexpr int maxHexDigits = 8;
                ++input;
                for (int digits = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > maxHexDigits)
                        break;
                // The reader steps over the character that ended the digits, even the
                // end of the text, and reads on past it.
                if (input.isEmpty())
                    refused = true;
                else
                    ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                constexpr int maxDecimalChars = 12;
                for (int chars = 0;; ++input)
                {
                    const auto c = input[0];
                    if (c == 0)
                        return;
                    if (c == ';' || ++chars > maxDecimalChars)
                        break;
                }
                ++input;
            }
            return;
        }

        // Any other name runs to the next ';'. Unknown, it stands for itself, and in
        // character data a "name" that starts with '<' is then read as elements.
        const auto semicolon = input.indexOf (static_cast<juce::juce_wchar> (';'));
        if (semicolon < 0)
        {
            outOfData = true;
            return;
        }
        if (inCharacterData && *input == '<' && semicolon > 1)
        {
            refused = true;
            return;
        }
        input += semicolon + 1;
    }

    CharPointer input;
    bool outOfData = false;
    bool refused = false;
};
} // namespace

bool XmlTextGuard::isAcceptable (const juce::String& text)
{
    const auto bytes = static_cast<juce::int64> (text.getNumBytesAsUTF8());
    if (! isAcceptableSize (bytes))
        return false;

    // Broken UTF-8 can carry JUCE's character stepping past the end of the text.
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (bytes)))
        return false;

    return NestingScan (text.getCharPointer()).run (maxDepth);
}

std::unique_ptr<juce::XmlElement> XmlTextGuard::parse (const juce::String& text)
{
    if (! isAcceptable (text))
        return {};
    return juce::parseXML (text);
}

std::optional<juce::String> XmlTextGuard::readFile (const juce::File& file)
{
    const auto reading = RegularFileReader::read (file, maxBytes);
    if (! reading.isOk())
        return std::nullopt;
    return decode (reading.bytes);
}

juce::String XmlTextGuard::decode (const juce::MemoryBlock& bytes)
{
    // As juce::File::loadFileAsString decodes (a byte-order mark chooses UTF-16).
    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> XmlTextGuard::parseFile (const juce::File& file)
{
    // Read as text, not through juce::XmlDocument(File), which would also open files
    // that a document type names.
    const auto text = readFile (file);
    return text.has_value() ? parse (*text) : nullptr;
}

bool XmlTextGuard::isAcceptableFile (const juce::File& file)
{
    const auto text = readFile (file);
    return text.has_value() && isAcceptable (*text);
}
} // namespace cmn
