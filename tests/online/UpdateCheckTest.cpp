// The update check against local HTTPS servers. Runs inside netns.sh: its own network
// namespace (loopback only, so nothing leaves the machine) trusting a throwaway CA.
#include "LocalServers.h"

#include "online/OnlineUtils.h"
#include "online/PluginLatestVersionChecker.h"
#include "tests/render/Render3DTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using cmn::PluginLatestVersionChecker;
using hw::test::LocalServers;
using hw::test::waitUntil;

// Counts finished notifications and keeps the checker that sent the last one; each callback must
// arrive on the message thread.
struct CountingListener : PluginLatestVersionChecker::Listener
{
    void versionCheckFinished (PluginLatestVersionChecker* c) override
    {
        ++calls;
        checker = c;
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }
    int calls = 0;
    PluginLatestVersionChecker* checker = nullptr;
};

juce::String versionFile (const juce::String& version, const juce::String& url, const juce::String& size = "1234")
{
    // The Windows entry has its own version, so reading the wrong platform would show 9.0.0.
    // Inside the raw string, \n is a JSON escape that parsing turns into the newline
    // getReleaseNotes() is expected to return. size goes in unquoted, as a JSON number, unless the
    // caller passes quotes.
    return R"({"Windows": {"version": "9.0.0", "url": "https://h.example/w"},
               "Linux": {"version": ")" +
        version + R"(", "notes": "Faster.\nSmaller.", "url": ")" + url + R"(", "size": )" + size + "}}";
}

const juce::String downloadPage = "https://downloads.zandrel.example/hushwave?v=1.4.1";

// Closed on 127.0.0.1 inside the namespace: refused at once.
juce::String closedSite (int n) { return "https://127.0.0.1:" + juce::String (n) + "/"; }

class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the servers or libcurl every test here would fail in confusing ways, so each
        // test stops at once with the reason.
        ASSERT_TRUE (servers.isRunning()) << "run inside tests/online/netns.sh";
        ASSERT_TRUE (cmn::OnlineUtils::isLibcurlAvailable());
    }

    std::unique_ptr<PluginLatestVersionChecker> makeChecker (const juce::String& path,
        const juce::StringArray& sites = {})
    {
        // The version file always comes from server 0; sites are the addresses the connectivity
        // test tries.
        return std::make_unique<PluginLatestVersionChecker> (servers.url (0, path), sites);
    }

    // Server 0 serves version files; servers 1 and 2 answer the connectivity pings.
    LocalServers servers { 3 };
};

TEST_F (UpdateCheck, OnlyANewerVersionWithAnHttpsAddressIsAnUpdate)
{
    servers.writeFile ("newer.json", versionFile ("1.4.1", downloadPage));
    servers.writeFile ("minor10.json", versionFile ("1.10.0", downloadPage, "\"99999999999999999999999\""));
    servers.writeFile ("same.json", versionFile ("1.4.0", downloadPage));
    servers.writeFile ("older.json", versionFile ("1.3.9", downloadPage));
    servers.writeFile ("two.json", versionFile ("1.5", downloadPage));
    servers.writeFile ("four.json", versionFile ("1.5.0.1", downloadPage));
    servers.writeFile ("huge.json", versionFile ("99999999999.0.0", downloadPage));
    servers.writeFile ("emptyurl.json", versionFile ("1.4.1", ""));
    servers.writeFile ("httpurl.json", versionFile ("1.4.1", "http://h.example/get"));
    servers.writeFile ("fileurl.json", versionFile ("1.4.1", "file:///etc/passwd"));
    servers.writeFile ("nolinux.json", R"({"Windows": {"version": "2.0.0", "url": "https://h.example/"}})");
    servers.writeFile ("linuxtext.json", R"({"Linux": "2.0.0"})");
    servers.writeFile ("notjson.json", "<html><body>Service unavailable</body></html>");

    // With 1.4.1 an update and 1.4.0 not, these cases check several rules. Versions compare
    // numerically, so 1.10.0 is newer than 1.4. Only three-part versions count, and an oversized
    // part is refused. The download address must be https, and the Linux entry must exist and be
    // an object. Non-JSON, error statuses and an unfollowed redirect give no update.
    const struct
    {
        const char* path;
        bool update;
        int status;
    } cases[] = {
        { "/newer.json", true, 200 },
        { "/minor10.json", true, 200 },
        { "/same.json", false, 200 },
        { "/older.json", false, 200 },
        { "/two.json", false, 200 },
        { "/four.json", false, 200 },
        { "/huge.json", false, 200 },
        { "/emptyurl.json", false, 200 },
        { "/httpurl.json", false, 200 },
        { "/fileurl.json", false, 200 },
        { "/nolinux.json", false, 200 },
        { "/linuxtext.json", false, 200 },
        { "/notjson.json", false, 200 },
        { "/missing.json", false, 404 },
        { "/redirect", false, 302 },
        { "/error", false, 500 },
        { "/deep", false, 200 },
        { "/big", false, 200 },
    };

    // All at once: each check ends one second after its request.
    std::vector<std::unique_ptr<PluginLatestVersionChecker>> checkers;
    // One listener per checker; the vector is sized once, so the pointers handed to startCheck
    // stay valid.
    std::vector<CountingListener> listeners (std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        checkers.push_back (makeChecker (cases[i].path));
        checkers.back()->startCheck (&listeners[i]);
    }

    // Waits up to 30 s for every listener's first call; since all checks run at once, this waits
    // about as long as the slowest check, not the sum of them all.
    ASSERT_TRUE (waitUntil ([&] {
        for (auto& l : listeners)
            if (l.calls == 0)
                return false;
        return true;
    },
        30000));
    waitUntil ([] { return false; }, 1200); // a second call would come by now

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        auto& checker = *checkers[i];
        EXPECT_EQ (listeners[i].calls, 1) << c.path;
        EXPECT_EQ (listeners[i].checker, &checker) << c.path;
        // Every check, whether it succeeds or not, ends finished and not checking, and reports the
        // HTTP status it received.
        EXPECT_TRUE (checker.isFinished()) << c.path;
        EXPECT_EQ (checker.isUpdateAvailable(), c.update) << c.path;
        EXPECT_EQ (checker.getStatusCode(), c.status) << c.path;
        EXPECT_FALSE (checker.isChecking()) << c.path;
    }

    EXPECT_EQ (checkers[0]->getDownloadUrl(), downloadPage);
    EXPECT_EQ (checkers[0]->getReleaseNotes(), "Faster.\nSmaller.");
    EXPECT_EQ (checkers[0]->getLatestVersion(), cmn::VersionNumber (1, 4, 1));
    EXPECT_EQ (checkers[0]->getDownloadSize(), 1234);
    EXPECT_EQ (checkers[1]->getLatestVersion(), cmn::VersionNumber (1, 10, 0));
    // The quoted 23-digit size is not a usable number, so the size reads -1 while the update still
    // stands.
    EXPECT_EQ (checkers[1]->getDownloadSize(), -1);
    EXPECT_EQ (checkers[3]->getLatestVersion(), cmn::VersionNumber (1, 3, 9)); // read, though not newer
    EXPECT_EQ (checkers[6]->getLatestVersion(), cmn::VersionNumber()); // refused: unchanged

    // The redirect was not followed.
    EXPECT_EQ (servers.requests (0).joinIntoString (" ").contains ("/redirect /newer.json"), false);
}

TEST_F (UpdateCheck, EachCheckTellsItsListenerOnce)
{
    servers.writeFile ("newer.json", versionFile ("1.4.1", downloadPage));
    auto checker = makeChecker ("/newer.json");
    CountingListener listener;

    // Two rounds on one checker: each round must give exactly one callback, and across both rounds
    // server 0 sees exactly two requests.
    for (int round = 1; round <= 2; ++round)
    {
        checker->startCheck (&listener);
        checker->startCheck (&listener); // registered once; the running thread is not started again
        ASSERT_TRUE (waitUntil ([&] { return listener.calls == round; }, 15000));
        waitUntil ([] { return false; }, 1200);
        EXPECT_EQ (listener.calls, round);
    }
    EXPECT_EQ (servers.requests (0).size(), 2);
}

TEST_F (UpdateCheck, SitesAreTriedInTheirOrderUntilOneAnswers)
{
    servers.writeFile ("same.json", versionFile ("1.4.0", downloadPage));
    servers.writeFile ("ping", "pong");
    CountingListener listener;

    // The closed site is refused at once and server 1 answers, so server 2 is never asked, and the
    // version file is fetched afterwards.
    auto first = makeChecker ("/same.json", { closedSite (1), servers.url (1, "/ping"), servers.url (2, "/ping") });
    EXPECT_EQ (first->checkIfOnline (&listener), PluginLatestVersionChecker::Start::started);
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 1; }, 15000));
    EXPECT_EQ (servers.requests (1), juce::StringArray { "/ping" });
    EXPECT_TRUE (servers.requests (2).isEmpty());
    EXPECT_EQ (servers.requests (0), juce::StringArray { "/same.json" });

    // In reversed order server 2 answers first, so server 1's log still holds only the earlier
    // ping.
    auto second = makeChecker ("/same.json", { servers.url (2, "/ping"), servers.url (1, "/ping") });
    EXPECT_EQ (second->checkIfOnline (&listener), PluginLatestVersionChecker::Start::started);
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 2; }, 15000));
    EXPECT_EQ (servers.requests (1), juce::StringArray { "/ping" });
    EXPECT_EQ (servers.requests (2), juce::StringArray { "/ping" });
}

TEST_F (UpdateCheck, ASiteThatDoesNotAnswerCostsItsTwoSecondTimeOut)
{
    // Accepts connections (the kernel completes them) but never speaks TLS.
    juce::StreamingSocket silent;
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    servers.writeFile ("ping", "pong");
    servers.writeFile ("same.json", versionFile ("1.4.0", downloadPage));
    CountingListener listener;

    auto checker = makeChecker ("/same.json", { "https://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/", servers.url (1, "/ping") });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (checker->checkIfOnline (&listener), PluginLatestVersionChecker::Start::started);
    // checkIfOnline tries the sites on the calling thread, so its duration includes the silent
    // site's timeout: between 1.5 and 4.5 s around the two seconds, after which server 1 answers.
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (elapsed, 1500.0);
    EXPECT_LT (elapsed, 4500.0);
    EXPECT_EQ (servers.requests (1), juce::StringArray { "/ping" });
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 1; }, 15000));
}

TEST_F (UpdateCheck, NoSiteAnsweringMakesNoRequest)
{
    servers.writeFile ("newer.json", versionFile ("1.4.1", downloadPage));
    CountingListener listener;
    auto checker = makeChecker ("/newer.json", { closedSite (1), closedSite (2), closedSite (3), closedSite (4) });

    // With four refused sites the result is offline: no thread running, no callback later, and
    // server 0 never asked for the version file.
    EXPECT_EQ (checker->checkIfOnline (&listener), PluginLatestVersionChecker::Start::offline);
    EXPECT_FALSE (checker->isChecking());
    waitUntil ([] { return false; }, 1500);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_TRUE (servers.requests (0).isEmpty());
}

TEST_F (UpdateCheck, ASecondRequestDuringACheckStartsNothing)
{
    servers.writeFile ("ping", "pong");
    CountingListener listener;
    // /stall holds the version request open, keeping the first check running for the rest of the
    // test.
    auto checker = makeChecker ("/stall", { servers.url (1, "/ping") });

    EXPECT_EQ (checker->checkIfOnline (&listener), PluginLatestVersionChecker::Start::started);
    ASSERT_TRUE (waitUntil ([&] { return servers.requests (0).size() == 1; }, 10000));
    // A second call while the check is running returns alreadyRunning before trying any site, so
    // neither server sees another request.
    EXPECT_EQ (checker->checkIfOnline (&listener), PluginLatestVersionChecker::Start::alreadyRunning);
    waitUntil ([] { return false; }, 500);
    EXPECT_EQ (servers.requests (0).size(), 1);
    EXPECT_EQ (servers.requests (1).size(), 1); // not even the connectivity test ran again
}

// A server that never finishes its answer must not hold the program: deleting the checker
// (as closing the editor does) cancels the request at once; no thread is killed.
TEST_F (UpdateCheck, DeletingTheCheckerEndsASlowRequestPromptly)
{
    juce::StreamingSocket silent;
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    const juce::String silentUrl = "https://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/x.json";

    // Three slow cases: a socket that never speaks TLS, and two server paths that are slow to
    // answer.
    for (const auto* path : { "silent", "/stall", "/drip" })
    {
        CountingListener listener;
        auto checker = juce::String (path) == "silent"
            ? std::make_unique<PluginLatestVersionChecker> (silentUrl, juce::StringArray {})
            : makeChecker (path);
        const int before = servers.requests (0).size();
        checker->startCheck (&listener);

        if (juce::String (path) != "silent")
        {
            // The silent socket logs nothing, so only the server paths wait for their request to
            // appear.
            ASSERT_TRUE (waitUntil ([&] { return servers.requests (0).size() > before; }, 10000)) << path;
        }
        waitUntil ([] { return false; }, 700); // inside connect or the body by now

        ASSERT_TRUE (checker->isChecking()) << path;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        // Destruction must return in under 1.5 s, even in the middle of connecting or reading the
        // body.
        EXPECT_LT (elapsed, 1500.0) << path;

        waitUntil ([] { return false; }, 1300);
        // A deleted checker never notifies its listener.
        EXPECT_EQ (listener.calls, 0) << path;
    }
}

TEST_F (UpdateCheck, AnUnreachableVersionServerIsNoUpdate)
{
    CountingListener listener;
    PluginLatestVersionChecker checker (closedSite (1) + "Zandrel-Hushwave.json", {});
    checker.startCheck (&listener);
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 1; }, 15000));
    EXPECT_TRUE (checker.isFinished());
    EXPECT_FALSE (checker.isUpdateAvailable());
    // With no HTTP answer at all, the status reads -1, the check is finished and there is no
    // update.
    EXPECT_EQ (checker.getStatusCode(), -1);
}

// Run by netns.sh --hide-curl: no libcurl can be loaded.
TEST (NoLibcurl, TheCheckSaysOfflineAndNothingCrashes)
{
    ASSERT_FALSE (cmn::OnlineUtils::isLibcurlAvailable());
    // canOpenUrl reports false as well.
    EXPECT_FALSE (cmn::OnlineUtils::canOpenUrl (juce::URL ("https://127.0.0.1:1/"), 2000));

    CountingListener listener;
    PluginLatestVersionChecker checker ("https://127.0.0.1:1/Zandrel-Hushwave.json", { "https://127.0.0.1:2/" });
    EXPECT_EQ (checker.checkIfOnline (&listener), PluginLatestVersionChecker::Start::offline);

    // Even asked directly, the checker does not touch JUCE's web stream without libcurl.
    checker.startCheck (&listener);
    // The listener still hears once, with no update, so callers waiting for the callback do not
    // wait forever.
    ASSERT_TRUE (waitUntil ([&] { return listener.calls == 1; }, 5000));
    EXPECT_FALSE (checker.isUpdateAvailable());
}
} // namespace
