/*
 * Checks that a settings file that cannot be read is moved aside before use, with HOME pointed at
 * a fresh temporary folder so real settings are never touched. The fixture builds the options,
 * resolves their default file under that home and creates its folder. Each test writes content
 * into the file and calls setAsideUnreadableSettings, which returns the moved file, or an empty
 * File when nothing was moved.
 */
#include "processor/SettingsOptions.h"
#include "app/StndlPluginApp.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Runs each test with HOME in a fresh temporary folder.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before HOME changes so TearDown can restore it for later tests.
        oldHome = std::getenv("HOME");
        home = juce::File::createTempFile("home");
        ASSERT_TRUE(home.createDirectory());
        // The third argument 1 overwrites the existing HOME, and this must happen before
        // getDefaultFile so the file is placed under the temporary home.
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        options = cmn::createSettingsOptions("_app", ".cfg", false);
        file = options.getDefaultFile();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
    }
    void TearDown() override
    {
        setenv("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::String oldHome;
    juce::File home, file;
    juce::PropertiesFile::Options options;
};

TEST_F(SettingsFileTest, UnreadableFilesAreSetAsideAndReadableOnesStay)
{
    const struct
    {
        const char* content;
        bool readable;
    } cases[] = {
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"posX\" val=\"5\"/></PROPERTIES>\n", true },
        { "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"posX\" val=\"5\"\n", false },
        { "<?xml version=\"1.0\"?>\n<OTHER/>\n", false },
        { "not xml at all", false },
    };

    for (const auto& c : cases)
    {
        // Removing the whole folder clears both the settings file and any .bad copy left by the
        // previous case, so each case starts alone.
        home.getChildFile(".config/zandrel").deleteRecursively();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(c.content, false, false, "\n"));

        const auto moved = cmn::StndlPluginApp::setAsideUnreadableSettings(options);
        if (c.readable)
        {
            EXPECT_EQ(moved, juce::File()) << c.content;
            EXPECT_EQ(file.loadFileAsString(), juce::String(c.content));
        }
        else
        {
            // Broken XML, a different root element and plain text are all renamed to a sibling
            // .bad file with their bytes unchanged.
            EXPECT_EQ(moved, file.getSiblingFile("Zandrel-Hushwave_app.cfg.bad")) << c.content;
            EXPECT_FALSE(file.exists());
            EXPECT_EQ(moved.loadFileAsString(), juce::String(c.content));
        }
    }
}

TEST_F(SettingsFileTest, MissingFileIsNotAnErrorAndEarlierBadFilesAreKept)
{
    EXPECT_EQ(cmn::StndlPluginApp::setAsideUnreadableSettings(options), juce::File());

    // Two bad files in a row must not overwrite each other: the second move needs its own name,
    // and each copy keeps its own text.
    ASSERT_TRUE(file.replaceWithText("first damage"));
    const auto first = cmn::StndlPluginApp::setAsideUnreadableSettings(options);
    ASSERT_TRUE(file.replaceWithText("second damage"));
    const auto second = cmn::StndlPluginApp::setAsideUnreadableSettings(options);

    ASSERT_NE(first, juce::File());
    ASSERT_NE(second, juce::File());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.loadFileAsString(), "first damage");
    EXPECT_EQ(second.loadFileAsString(), "second damage");
}
} // namespace
