#include "processor/SettingsOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct LegalNameCase
{
    const char* name;
    const char* legal;
};

TEST(MakeLegalName, RemovesReservedCharactersAndTurnsBlanksIntoUnderscores)
{
    const LegalNameCase cases[] = {
        { "My Preset: A/B?", "My_Preset_AB" },
        { "Zandrel-Hushwave", "Zandrel-Hushwave" },
        { "\"#@,;:<>*^|?\\/", "" },
        { "  a  b ", "__a__b_" },
        { "Mixed.Case-Name_1 (x)", "Mixed.Case-Name_1_(x)" },
        { "tab\tstays", "tab\tstays" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cmn::makeLegalName(juce::CharPointer_UTF8(c.name)), juce::String(c.legal)) << c.name;

    EXPECT_EQ(cmn::makeLegalName(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f""e?")),
              juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f""e")));
}

TEST(CreateSettingsOptions, NamesTheFileAndKeepsJuceDefaults)
{
    const struct
    {
        const char* suffix;
        const char* extension;
        const char* fileName;
    } cases[] = {
        { "_app", ".cfg", "Zandrel-Hushwave_app.cfg" },
        { "_plugin", "cfg", "Zandrel-Hushwave_plugin.cfg" },
        { "", ".xml", "Zandrel-Hushwave.xml" },
    };

    const auto home = juce::File::createTempFile("home");
    ASSERT_TRUE(home.createDirectory());
    const juce::String oldHome = std::getenv("HOME");
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    for (const auto& c : cases)
    {
        const auto options = cmn::createSettingsOptions(c.suffix, c.extension, false);
        EXPECT_EQ(options.getDefaultFile(), home.getChildFile(".config/zandrel").getChildFile(c.fileName));
        EXPECT_EQ(options.folderName, "~/.config/zandrel");
        EXPECT_EQ(options.osxLibrarySubFolder, "Application Support");
        EXPECT_FALSE(options.commonToAllUsers);
        EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
        EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
        EXPECT_FALSE(options.ignoreCaseOfKeyNames);
        EXPECT_EQ(options.processLock, nullptr);
    }
    EXPECT_TRUE(cmn::createSettingsOptions("_app", "cfg", true).commonToAllUsers);

    setenv("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
} // namespace
