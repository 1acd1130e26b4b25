// The update check as the user meets it: the editor's menu item, the new-version window with the
// desktop's handler replaced by a stub that records its arguments, and the up-to-date message.
// Runs inside netns.sh (own network namespace, loopback only) under its own Xvfb.
#include "LocalServers.h"
#include "StubDesktopHandler.h"

#include "editor/FullClientDialog.h"
#include "look/PluginLookAndFeel.h"
#include "online/OnlineUtils.h"
#include "online/PluginLatestVersionChecker.h"
#include "online/PluginLatestVersionUserDialog.h"
#include "online/VersionIsAppOfDateDialog.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

namespace
{
using cmn::PluginLatestVersionChecker;
using cmn::PluginLatestVersionUserDialog;
using cmn::VersionIsAppOfDateDialog;
using hw::test::LocalServers;
using hw::test::waitUntil;

const juce::String upToDate = "The current version of \"Zandrel-Hushwave\" is up to date.";
const juce::String newVersionTitle = "A new version of 'Zandrel-Hushwave' is available";

// Builds a version file as JSON, {"Linux": {"version", "notes", "url", "size": 1234}}, with the
// release() calls handing each DynamicObject to a juce::var, which holds it by reference count.
// The update tests only ever ask for the Linux entry.
juce::String versionFile (const juce::String& version, const juce::String& url, const juce::String& notes = "Faster.")
{
    auto linux = std::make_unique<juce::DynamicObject>();
    linux->setProperty ("version", version);
    linux->setProperty ("notes", notes);
    linux->setProperty ("url", url);
    linux->setProperty ("size", 1234);
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("Linux", juce::var (linux.release()));
    return juce::JSON::toString (juce::var (root.release()));
}

/** The library's editor whose update checker asks local servers. */
class UpdateTestEditor : public hw::test::TestPluginEditor
{
public:
    UpdateTestEditor (cmn::PluginProcessor& p, juce::String fileUrl, juce::StringArray sites)
        : hw::test::TestPluginEditor (p, false),
          versionFileUrl (std::move (fileUrl)),
          connectivitySites (std::move (sites))
    {
    }

    // Each call returns a new checker aimed at this editor's stored version-file address and
    // connectivity sites, so a check reaches only the local servers.
    std::unique_ptr<PluginLatestVersionChecker> createUpdateChecker() override
    {
        return std::make_unique<PluginLatestVersionChecker> (versionFileUrl, connectivitySites);
    }

    // Matches by exact text and passes the index of each match to selectedRowsChanged. An unknown
    // text selects nothing, and a text listed twice is selected twice.
    void chooseMenuItem (const juce::String& text)
    {
        auto& items = getMainMenuItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == text)
                selectedRowsChanged ((int) i);
    }

private:
    juce::String versionFileUrl;
    juce::StringArray connectivitySites;
};

// Looks only at top-level DialogWindows whose content is the new-version dialog, and returns the
// first one found or nullptr.
juce::DialogWindow* findNewVersionWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (dynamic_cast<PluginLatestVersionUserDialog*> (window->getContentComponent()) != nullptr)
                return window;
    return nullptr;
}

// Uses the same test as findNewVersionWindow but counts every match, so a duplicate window can be
// detected.
int countNewVersionWindows()
{
    int n = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            n += dynamic_cast<PluginLatestVersionUserDialog*> (window->getContentComponent()) != nullptr ? 1 : 0;
    return n;
}

// Searches only the direct children of parent for FullClientDialog overlays, and returns the first
// overlay content that is the up-to-date message.
VersionIsAppOfDateDialog* findMessage (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* overlay = dynamic_cast<cmn::FullClientDialog*> (child))
            if (auto* message = dynamic_cast<VersionIsAppOfDateDialog*> (overlay->getContent()))
                return message;
    return nullptr;
}

// Stops at the first child with the name. If that child is not a ComponentType, this returns
// nullptr even when a later child would match.
template <typename ComponentType>
ComponentType* findChildNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<ComponentType*> (child);
    return nullptr;
}

// Each round asks the current window to leave its modal state, then waits up to 2 s until the
// search stops returning that window, so the next round sees the next one.
void closeNewVersionWindows()
{
    while (auto* window = findNewVersionWindow())
    {
        window->exitModalState (0);
        waitUntil ([window] { return findNewVersionWindow() != window; }, 2000);
    }
}

class UpdateDialogs : public testing::Test
{
protected:
    // An ASSERT here ends the test before any editor is built. The "ping" file gives the default
    // connectivity site, server 1's /ping, something to answer with.
    void SetUp() override
    {
        hw::test::ignoreXErrors();
        ASSERT_TRUE (servers.isRunning()) << "run inside tests/online/netns.sh";
        servers.writeFile ("ping", "pong");
    }

    // Windows are closed before the editor is destroyed. The final wait can never succeed, so it
    // always runs its full 100 ms before the next test starts.
    void TearDown() override
    {
        closeNewVersionWindows();
        editor.reset(); // leaves the desktop with its open overlays
        waitUntil ([] { return false; }, 100);
    }

    // The version file always lives on server 0 at path. With no sites given, server 1's /ping is
    // the only connectivity site. Assigning a new editor destroys the one opened before it.
    UpdateTestEditor& openEditor (const juce::String& path, juce::StringArray sites = {})
    {
        if (sites.isEmpty())
            sites.add (servers.url (1, "/ping"));
        editor = std::make_unique<UpdateTestEditor> (*processor, servers.url (0, path), sites);
        editor->setSize (976, 600);
        editor->initialize();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return *editor;
    }

    // Index 0 serves version files and index 1 answers connectivity checks, as openEditor
    // arranges.
    LocalServers servers { 2 };
    std::unique_ptr<HushwaveProcessor> processor = hw::test::makeProcessor();
    std::unique_ptr<UpdateTestEditor> editor;
    // Records the arguments the desktop's open call would get, so tests can compare them instead
    // of starting a browser.
    hw::test::StubDesktopHandler handler;
};

// The running version is 1.4.0, so only 1.4.1 counts as newer. Every other case, whether older,
// equal, unreadable or a failed fetch, must end in the up-to-date message and never in a window.
TEST_F (UpdateDialogs, OnlyANewerVersionOpensTheNewVersionWindow)
{
    servers.writeFile ("newer.json", versionFile ("1.4.1", "https://downloads.zandrel.example/get"));
    servers.writeFile ("same.json", versionFile ("1.4.0", "https://downloads.zandrel.example/get"));
    servers.writeFile ("older.json", versionFile ("1.3.9", "https://downloads.zandrel.example/get"));
    // "1.5" has only two parts, which VersionNumber::parse refuses, so this file reads as no newer
    // version.
    servers.writeFile ("malformed.json", versionFile ("1.5", "https://downloads.zandrel.example/get"));
    servers.writeFile ("nolinux.json", R"({"OSX": {"version": "2.0.0", "url": "https://h.example/"}})");
    servers.writeFile ("notjson.json", "Bad gateway");

    const struct
    {
        const char* path;
        bool newVersion;
    } cases[] = {
        { "/newer.json", true },
        { "/same.json", false },
        { "/older.json", false },
        { "/malformed.json", false },
        { "/nolinux.json", false },
        { "/redirect", false },
        { "/error", false },
        { "/notjson.json", false },
        { "/deep", false },
        { "/big", false },
    };

    for (const auto& c : cases)
    {
        auto& e = openEditor (c.path);
        e.chooseMenuItem ("Check for latest update...");

        // The first result to appear ends the wait. The extra 300 ms gives a late second window or
        // message time to appear before the checks below.
        ASSERT_TRUE (waitUntil ([&] { return findNewVersionWindow() != nullptr || findMessage (e) != nullptr; }, 20000))
            << c.path;
        waitUntil ([] { return false; }, 300);

        if (c.newVersion)
        {
            auto* window = findNewVersionWindow();
            ASSERT_NE (window, nullptr) << c.path;
            EXPECT_EQ (window->getName(), newVersionTitle);
            EXPECT_EQ (findMessage (e), nullptr);
            // Exactly one window must open; a second one would mean the result was shown twice.
            EXPECT_EQ (countNewVersionWindows(), 1);
        }
        else
        {
            auto* message = findMessage (e);
            ASSERT_NE (message, nullptr) << c.path;
            EXPECT_EQ (message->getMessage(), upToDate) << c.path;
            EXPECT_EQ (findNewVersionWindow(), nullptr) << c.path;
        }

        // The loop reuses one fixture, so each case closes its window and destroys its editor
        // before the next editor opens.
        closeNewVersionWindows();
        editor.reset();
    }
}

// Nothing listens on loopback ports 1 to 4, so no connectivity site answers. The test then
// requires that server 0 never receives a request for the version file.
TEST_F (UpdateDialogs, NoAnsweringSiteShowsTheNoInternetMessageWithoutARequest)
{
    servers.writeFile ("newer.json", versionFile ("1.4.1", "https://downloads.zandrel.example/get"));
    auto& e = openEditor ("/newer.json", { "https://127.0.0.1:1/", "https://127.0.0.1:2/", "https://127.0.0.1:3/", "https://127.0.0.1:4/" });
    e.chooseMenuItem ("Check for latest update...");

    ASSERT_TRUE (waitUntil ([&] { return findMessage (e) != nullptr; }, 10000));
    EXPECT_EQ (findMessage (e)->getMessage(), juce::String (VersionIsAppOfDateDialog::noInternetMessage));
    // Waits the full 1.5 s so that a late request to server 0 would still show up in the log.
    waitUntil ([] { return false; }, 1500);
    EXPECT_TRUE (servers.requests (0).isEmpty());
    EXPECT_EQ (findNewVersionWindow(), nullptr);

    const auto shot = e.createComponentSnapshot (e.getLocalBounds());
    hw::test::savePng (shot, "no_internet_message");
}

// /stall and /drip keep the first check running. While it runs, a second menu choice must add no
// request on either server. Destroying the editor must then take under 1.5 s.
TEST_F (UpdateDialogs, ASecondChoiceDuringACheckStartsNothingAndClosingIsPrompt)
{
    for (const auto* path : { "/stall", "/drip" })
    {
        auto& e = openEditor (path);
        e.chooseMenuItem ("Check for latest update...");
        ASSERT_TRUE (waitUntil ([&] { return servers.requests (0).size() == 1; }, 10000)) << path;

        e.chooseMenuItem ("Check for latest update...");
        waitUntil ([] { return false; }, 800);
        EXPECT_EQ (servers.requests (0).size(), 1) << path;
        EXPECT_EQ (servers.requests (1).size(), 1) << path; // no second connectivity test either
        EXPECT_EQ (findMessage (e), nullptr) << path;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0) << path;

        // Deleting the request log makes the counts for the next path start at zero.
        juce::File (servers.getFolder().getChildFile ("requests.log")).deleteFile();
    }
}

TEST_F (UpdateDialogs, OkOpensTheDownloadPageAsOneArgumentAndOnlyOk)
{
    const auto marker = handler.getFolder().getChildFile ("injected");
    // The query holds $( ), backticks and a ';', each wrapping touch on the marker file. A shell
    // given this address would create the marker; handing it over as a single argument creates
    // nothing.
    const juce::String url = "https://downloads.zandrel.example/get?a=1&b=$(touch${IFS}" + marker.getFullPathName() + ")`touch${IFS}" + marker.getFullPathName() + "`;touch${IFS}" + marker.getFullPathName();
    servers.writeFile ("newer.json", versionFile ("1.4.1", url, "Faster.\nSmaller."));

    auto& e = openEditor ("/newer.json");
    e.chooseMenuItem ("Check for latest update...");
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() != nullptr; }, 20000));
    auto* checker = e.getUpdateChecker();
    ASSERT_NE (checker, nullptr);
    EXPECT_EQ (checker->getDownloadUrl(), url);

    auto* window = findNewVersionWindow();
    auto* dialog = dynamic_cast<PluginLatestVersionUserDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    // The dialog's size and its button bounds are fixed values, so any layout change shows up
    // here.
    EXPECT_EQ (dialog->getBounds().getWidth(), 518);
    EXPECT_EQ (dialog->getBounds().getHeight(), 269);
    auto* content = findChildNamed<juce::Label> (*dialog, "Content Label");
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getText(),
        "A new version of 'Zandrel-Hushwave' is available - would you like to download it?");
    auto* notes = findChildNamed<juce::TextEditor> (*dialog, "Change Log");
    ASSERT_NE (notes, nullptr);
    EXPECT_EQ (notes->getText(), "Faster.\nSmaller.");
    EXPECT_TRUE (notes->isReadOnly());
    EXPECT_EQ (findChildNamed<juce::Button> (*dialog, "OK Button")->getBounds(), juce::Rectangle<int> (340, 232, 70, 28));
    EXPECT_EQ (findChildNamed<juce::Button> (*dialog, "Cancel Button")->getBounds(),
        juce::Rectangle<int> (424, 232, 70, 28));
    waitUntil ([] { return false; }, 300);
    hw::test::savePng (window->createComponentSnapshot (window->getLocalBounds()), "new_version_window");

    // Cancel, Escape and the title-bar button open nothing.
    findChildNamed<juce::Button> (*dialog, "Cancel Button")->triggerClick();
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() == nullptr; }, 3000));

    // Empty notes must leave the change log blank rather than keeping the earlier text.
    PluginLatestVersionUserDialog::show (checker, checker->getLatestVersion(), "Zandrel-Hushwave", "", nullptr);
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() != nullptr; }, 3000));
    EXPECT_TRUE (findChildNamed<juce::TextEditor> (*findNewVersionWindow()->getContentComponent(), "Change Log")
            ->getText()
            .isEmpty());
    static_cast<juce::Component*> (findNewVersionWindow())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() == nullptr; }, 3000));

    PluginLatestVersionUserDialog::show (checker, checker->getLatestVersion(), "Zandrel-Hushwave", "", nullptr);
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() != nullptr; }, 3000));
    findNewVersionWindow()->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() == nullptr; }, 3000));

    waitUntil ([] { return false; }, 500);
    // Cancel, Escape and the close button must all have left the handler without calls, even after
    // 500 ms.
    EXPECT_TRUE (handler.calls().isEmpty());

    // The window outlives the editor and its checker: OK still opens the copied address.
    PluginLatestVersionUserDialog::show (checker, checker->getLatestVersion(), "Zandrel-Hushwave", "", nullptr);
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() != nullptr; }, 3000));
    editor.reset();
    findChildNamed<juce::Button> (*findNewVersionWindow()->getContentComponent(), "OK Button")->triggerClick();
    ASSERT_TRUE (waitUntil ([] { return findNewVersionWindow() == nullptr; }, 3000));
    ASSERT_TRUE (handler.waitForCalls (1));
    // The stub records the address as one argument followed by "--end--", so the address was
    // neither split nor expanded.
    EXPECT_EQ (handler.calls(), (juce::StringArray { url, "--end--" }));
    EXPECT_FALSE (marker.exists());
}

// Each refused address must return false without reaching the handler. The leading '-' case could
// otherwise be read as an option.
TEST_F (UpdateDialogs, OnlyHttpsAddressesReachTheHandler)
{
    for (const auto* address : { "http://downloads.zandrel.example/get", "file:///etc/passwd", "javascript:alert(1)",
             "-https://x.example/" })
        EXPECT_FALSE (cmn::OnlineUtils::openInWebBrowser (address)) << address;
    EXPECT_TRUE (cmn::OnlineUtils::openInWebBrowser ("https://www.zandrel.example/"));
    ASSERT_TRUE (handler.waitForCalls (1));
    EXPECT_EQ (handler.calls(), (juce::StringArray { "https://www.zandrel.example/", "--end--" }));
}

// A bare component stands in for the editor, so the overlay's layout is measured on its own.
TEST_F (UpdateDialogs, TheMessageOverlayLayout)
{
    juce::Component parent;
    parent.setBounds (0, 0, 976, 600);
    parent.addToDesktop (0);
    parent.setVisible (true);

    VersionIsAppOfDateDialog::show (&parent, VersionIsAppOfDateDialog::noInternetMessage);
    auto* message = findMessage (parent);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getLocalBounds(), juce::Rectangle<int> (0, 0, 500, 200));
    EXPECT_EQ (message->getOkButton().getBounds(), juce::Rectangle<int> (182, 166, 129, 24));
    EXPECT_EQ (message->getOkButton().getButtonText(), "Ok");

    // The long message wraps inside its text area at full width: text on several lines, none
    // beyond the area's right edge.
    const auto image = message->createComponentSnapshot (message->getLocalBounds());
    hw::test::savePng (image, "no_internet_overlay_content");
    const auto text = cmn::PluginLookAndFeel::getInstance()->textColour;
    int textRows = 0;
    // Counts rows 30 to 129 that have a bright, bluish pixel between x 150 and 489. Pixels at x
    // 491 to 499 must never be exactly the text colour.
    for (int y = 30; y < 130; ++y)
    {
        bool any = false;
        for (int x = 150; x < 490 && ! any; ++x)
            any = image.getPixelAt (x, y).getBrightness() > 0.5f && image.getPixelAt (x, y).getBlue() > 100;
        textRows += any ? 1 : 0;
        for (int x = 491; x < 500; ++x)
            EXPECT_NE (image.getPixelAt (x, y).getARGB(), text.getARGB());
    }
    EXPECT_GT (textRows, 50); // four lines or more of a 16 px font

    // The badge: a 94 px disc at (33, 33), with the background around it.
    const auto background = cmn::PluginLookAndFeel::getInstance()->backgroundColour;
    // Along y = 80, the disc spans x 33 to 127, so 30 and 130 fall outside it and 38 and 122
    // inside. Along x = 80, y 30 falls above the disc and y 36 inside.
    EXPECT_EQ (image.getPixelAt (30, 80), background);
    EXPECT_NE (image.getPixelAt (38, 80), background);
    EXPECT_NE (image.getPixelAt (122, 80), background);
    EXPECT_EQ (image.getPixelAt (130, 80), background);
    EXPECT_EQ (image.getPixelAt (80, 30), background);
    EXPECT_NE (image.getPixelAt (80, 36), background);

    // Ok closes the overlay on a later loop turn.
    message->getOkButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return findMessage (parent) == nullptr; }, 3000));
    parent.removeFromDesktop();
}

// Run by netns.sh --hide-curl.
TEST (NoLibcurlEditor, TheMenuItemShowsTheNoInternetMessageAtOnce)
{
    // Requires libcurl to be hidden first. The addresses below are unreachable anyway, so the
    // message must come from the missing library and within 1 s.
    hw::test::ignoreXErrors();
    ASSERT_FALSE (cmn::OnlineUtils::isLibcurlAvailable());
    auto processor = hw::test::makeProcessor();
    UpdateTestEditor e (*processor, "https://127.0.0.1:1/x.json", { "https://127.0.0.1:2/" });
    e.setSize (976, 600);
    e.initialize();
    e.addToDesktop (0);
    e.setVisible (true);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    e.chooseMenuItem ("Check for latest update...");
    ASSERT_TRUE (waitUntil ([&] { return findMessage (e) != nullptr; }, 5000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_EQ (findMessage (e)->getMessage(), juce::String (VersionIsAppOfDateDialog::noInternetMessage));
}
} // namespace
