/*
 * Unit tests for the version helpers: lenient PluginVersion reading, strict three-part
 * VersionNumber parsing and numeric comparison, building the version-file address, depth-limited
 * JSON parsing, strict size reading, and the https-only address check. Every test calls static or
 * value-type code directly, with no servers or windows.
 */
#include "online/OnlineUtils.h"
#include "online/PluginIdentity.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginVersion.h"
#include "online/VersionNumber.h"

#include <gtest/gtest.h>

namespace
{
using cmn::PluginLatestVersionChecker;
using cmn::PluginVersion;
using cmn::VersionNumber;

struct Triple
{
    int major, minor, patch;
};

// The text is attached to each failure message so it names the input that failed.
void expectNumbers (const VersionNumber& v, Triple t, const char* text)
{
    EXPECT_EQ (v.major, t.major) << text;
    EXPECT_EQ (v.minor, t.minor) << text;
    EXPECT_EQ (v.patch, t.patch) << text;
}

// Unlike VersionNumber::parse, empty parts are skipped: "1. .3" gives 1.3.0, while parse reads
// "1..2" as 1.0.2. A part that starts with a letter reads as 0, so "v2.1.1" gives major 0.
TEST (PluginVersion, ReadsTextsLeniently)
{
    const struct
    {
        const char* text;
        Triple expected;
    } cases[] = {
        { "1.4.0", { 1, 4, 0 } },
        { "2,5", { 2, 5, 0 } },
        { "1. .3", { 1, 3, 0 } },
        { "", { 0, 0, 0 } },
        { "v2.1.1", { 0, 1, 1 } },
        { " 7 . 8 . 9 . 10", { 7, 8, 9 } },
        { "3b.4c", { 3, 4, 0 } },
        { "-2.+3.0", { -2, 3, 0 } },
        { "2147483647.0.1", { 2147483647, 0, 1 } },
        { "2147483648.5.6", { 0, 5, 6 } }, // does not fit an int: refused, not wrapped
        { "1.99999999999999999999.2", { 1, 0, 2 } },
    };

    for (const auto& c : cases)
    {
        const PluginVersion v (c.text);
        EXPECT_EQ (v.major, c.expected.major) << c.text;
        EXPECT_EQ (v.minor, c.expected.minor) << c.text;
        EXPECT_EQ (v.patch, c.expected.patch) << c.text;
        // The original text is kept exactly as given, even when the numbers came out differently.
        EXPECT_EQ (v.versionText, c.text);
    }
}

TEST (PluginVersion, CarriesTheIdentityTexts)
{
    const PluginVersion v ("1.0.0");
    EXPECT_EQ (v.maker, "Zandrel");
    EXPECT_EQ (v.productName, "Hushwave");
    EXPECT_EQ (v.rightsNotice, juce::String (cmn::PluginIdentity::rightsNotice));
}

TEST (VersionNumber, TheRunningVersionIsThatOfTheIdentity)
{
    EXPECT_EQ (cmn::PluginIdentity::getVersionText(), "1.4.0");
    expectNumbers (VersionNumber(), { 1, 4, 0 }, "running");
}

// Exactly three '.'-separated parts are accepted, each read by its leading number. A refused text
// leaves the previous 9.9.9 in place rather than zeroing it.
TEST (VersionNumber, ParsesThreeLeadingNumbers)
{
    const struct
    {
        const char* text;
        bool accepted;
        Triple expected; // when refused: the numbers stay as they were (9, 9, 9)
    } cases[] = {
        { "1.5.0", true, { 1, 5, 0 } },
        { "1..2", true, { 1, 0, 2 } },
        { "1.5.", true, { 1, 5, 0 } },
        { "..", true, { 0, 0, 0 } },
        { "2147483647.0.0", true, { 2147483647, 0, 0 } },
        { "1.10.0", true, { 1, 10, 0 } },
        // Each part's leading number counts, whatever follows it.
        { "1.5.0 ", true, { 1, 5, 0 } },
        { " 1.5.0", true, { 1, 5, 0 } },
        { "1.5.0-beta", true, { 1, 5, 0 } },
        { "1.5a.0", true, { 1, 5, 0 } },
        { "1. 5 .0", true, { 1, 5, 0 } },
        { "+1.0.0", true, { 1, 0, 0 } },
        { "-1.0.0", true, { -1, 0, 0 } },
        { "v1.5.0", true, { 0, 5, 0 } },
        { "0x1.0.0", true, { 0, 0, 0 } },
        { "1.5", false, { 9, 9, 9 } },
        { "1.5.0.1", false, { 9, 9, 9 } },
        { "1,5,0", false, { 9, 9, 9 } },
        { "", false, { 9, 9, 9 } },
        // A number that does not fit an int is refused, not wrapped.
        { "2147483648.0.0", false, { 9, 9, 9 } },
        { "1.4.99999999999999999999", false, { 9, 9, 9 } },
        { "1.-2147483649.0", false, { 9, 9, 9 } },
    };

    for (const auto& c : cases)
    {
        VersionNumber v (9, 9, 9);
        EXPECT_EQ (v.parse (c.text), c.accepted) << c.text;
        expectNumbers (v, c.expected, c.text);
    }
}

// 1.10.0 must be newer than 1.4.0 even though "1.10" sorts before "1.4" as text. The reverse check
// runs only for newer cases, since an equal version is newer in neither direction.
TEST (VersionNumber, ComparesNumbersNotTexts)
{
    const VersionNumber running;
    const struct
    {
        Triple other;
        bool newer;
    } cases[] = {
        { { 1, 4, 0 }, false },
        { { 1, 4, 1 }, true },
        { { 1, 10, 0 }, true },
        { { 0, 9, 9 }, false },
        { { 2, 0, 0 }, true },
        { { 1, 3, 99 }, false },
        { { 1, 5, 0 }, true },
        { { 0, 99, 99 }, false },
    };

    for (const auto& c : cases)
    {
        const VersionNumber other (c.other.major, c.other.minor, c.other.patch);
        EXPECT_EQ (other.isNewerThan (running), c.newer) << other.toString();
        if (c.newer)
        {
            EXPECT_FALSE (running.isNewerThan (other)) << other.toString();
        }
    }
}

// Spaces in the name become underscores, so "Zandrel Hushwave Pro" becomes
// "Zandrel_Hushwave_Pro.json". The root is joined as given, and both roots end in '/'.
TEST (VersionFile, AddressJoinsRootNameAndExtension)
{
    EXPECT_EQ (PluginLatestVersionChecker::makeVersionFileUrl ("https://u.example/v/", "Zandrel Hushwave Pro"),
        "https://u.example/v/Zandrel_Hushwave_Pro.json");
    EXPECT_EQ (PluginLatestVersionChecker::makeVersionFileUrl ("https://u.example/", "Zandrel-Hushwave"),
        "https://u.example/Zandrel-Hushwave.json");
}

// Brackets inside strings, escaped quotes included, do not count, so the first sample has depth 3.
// maxJsonDepth levels still parse, while one more level yields void.
TEST (VersionFile, DeeplyNestedJsonIsRefusedUnparsed)
{
    const auto nested = [] (int depth) {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    };

    EXPECT_EQ (PluginLatestVersionChecker::jsonNestingDepth (R"({"a":[{"b":"[[[[{{{"}]})"), 3);
    EXPECT_EQ (PluginLatestVersionChecker::jsonNestingDepth (R"({"a":"\"[[[\\"})"), 1);
    EXPECT_TRUE (PluginLatestVersionChecker::parseVersionFile (nested (PluginLatestVersionChecker::maxJsonDepth)).isArray());
    EXPECT_TRUE (PluginLatestVersionChecker::parseVersionFile (nested (PluginLatestVersionChecker::maxJsonDepth + 1)).isVoid());
    // Deep enough to overflow the stack of a recursive parser: refused before parsing.
    EXPECT_TRUE (PluginLatestVersionChecker::parseVersionFile (nested (1000000)).isVoid());
    EXPECT_TRUE (PluginLatestVersionChecker::parseVersionFile ("<html>not json</html>").isVoid());
    EXPECT_TRUE (PluginLatestVersionChecker::parseVersionFile (R"({"Linux":{"version":"1.4.1"}})").isObject());
}

// Only plain non-negative digits that fit an int64 are read. Anything else returns the fallback
// -1, including 2^63, a sign, units, an exponent or an empty text.
TEST (VersionFile, SizesAreReadStrictly)
{
    const struct
    {
        const char* text;
        juce::int64 expected;
    } cases[] = {
        { "0", 0 },
        { "2147483648", 2147483648LL },
        { "9223372036854775807", 9223372036854775807LL },
        { "9223372036854775808", -1 },
        { "99999999999999999999999", -1 },
        { "-5", -1 },
        { "12 MB", -1 },
        { "1e6", -1 },
        { "", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginLatestVersionChecker::parseStrictInt64 (c.text, -1), c.expected) << c.text;
}

// The scheme is matched without regard to case, and a host is required. Whitespace anywhere, a
// leading option-like text, and a 2118-character address are all refused.
TEST (OnlineUtils, OnlyHttpsAddressesGoToTheBrowser)
{
    const struct
    {
        const char* address;
        bool safe;
    } cases[] = {
        { "https://www.zandrel.example/download", true },
        { "HTTPS://www.zandrel.example/", true },
        { "https://h.example/a?b=$(touch${IFS}x)", true }, // handed over as data, never to a shell
        { "http://www.zandrel.example/download", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https:///path", false },
        { "https://h.example/a b", false },
        { "https://h.example/a\nb", false },
        { " https://h.example/", false },
        { "--help https://h.example/", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cmn::OnlineUtils::isSafeWebAddress (c.address), c.safe) << c.address;

    EXPECT_FALSE (cmn::OnlineUtils::isSafeWebAddress ("https://h.example/" + juce::String::repeatedString ("a", 2100)));
    EXPECT_FALSE (cmn::OnlineUtils::openInWebBrowser ("http://h.example/"));
}
} // namespace
