// FirebaseManager over the real remote client (files and a local HTTP server), a scripted
// network cable and a fake clock.

#include "remote/firebase_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>

#include "platform/engine/log.h"
#include "platform/firebase/firebase.h"
#include "support/http_server.h"
#include "support/test_device.h"
#include "support/test_world.h"

namespace ts {
namespace {

using namespace std::chrono_literals;
using test::HttpResponse;

// The order here isn't the order of the log, where "Remote-Config Ready!" comes first. The list
// serves only to check that none of these lines appears when the dependencies can't be resolved.
const char* kFetchedLines[] = {"Fetching Remote-Config Data...", "Remote-Config Ready!",
                               "Firebase Successfully Initialized...", "Fetched Successfully..."};

// A test sets the server's answer, spawns a manager and steps frames; the client does its work on
// its own threads and records each operation in `trace`. Comparing that trace with the log and the
// static flags shows what the manager asked for and in what order.
class FirebaseManagerTest : public ::testing::Test {
  protected:
    FirebaseManagerTest() { log::setStderrEnabled(false); }
    // The order matters. The engine goes first, while the client its components use still exists.
    // The client must then go before the members are destroyed: `trace` and `traceMutex` are
    // declared after `rc`, so they would otherwise die first, and a worker still running the trace
    // hook would lock a dead mutex.
    ~FirebaseManagerTest() override {
        world.engine.clear();
        rc.reset();
        log::setStderrEnabled(true);
    }

    // The engine gets a raw pointer, so the fixture keeps ownership and each new client has to be
    // registered again. One worker runs the client's work one piece at a time; a test that needs
    // two fetches in flight asks for two.
    void useSource(const std::string& source, int workers = 1,
                   std::chrono::milliseconds total = 2000ms) {
        firebase::RemoteConfigOptions o;
        o.source = source;
        o.totalTimeout = total;
        o.connectTimeout = 500ms;
        o.workerThreads = workers;
        // Throttle times are reckoned from the fake clock, so the time in the log line is the same
        // on every run.
        o.now = [this] { return device.clock.now(); };
        rc = std::make_unique<firebase::RemoteConfig>(std::move(o));
        // The hook can run on a worker thread while the test reads the trace, hence the lock.
        rc->setTraceHook([this](const std::string& op) {
            std::lock_guard lock(traceMutex);
            trace.push_back(op);
        });
        world.engine.setService<firebase::RemoteConfig>(rc.get());
    }
    void serve(const std::string& json) {
        server.respond(HttpResponse{200, json});
        // Only the first call makes a client. Later calls just change the server's answer, and a
        // client set up earlier with its own timeouts is kept.
        if (!rc) useSource(server.url());
    }
    FirebaseManager& spawn() {
        return world.engine.create("FirebaseManager").addComponent<FirebaseManager>();
    }
    // Steps frames, letting the client's workers finish after each.
    void settle(int frames = 2) {
        // The step comes first because it is what starts the work; waiting before it would find
        // the client idle and return at once.
        for (int i = 0; i < frames; ++i) {
            world.step();
            if (rc) rc->waitIdle();
        }
    }
    // Returns a copy made under the lock, so the caller can compare it while workers go on
    // appending.
    std::vector<std::string> traced() {
        std::lock_guard lock(traceMutex);
        return trace;
    }
    int tracedCount(const std::string& op) {
        auto t = traced();
        return static_cast<int>(std::count(t.begin(), t.end(), op));
    }
    // The log from the first line equal to `from` on.
    std::vector<std::string> logFrom(const std::string& from) {
        // If no line equals `from`, the result is empty, and a comparison with the expected lines
        // then fails instead of reading past the end.
        auto all = world.log.texts();
        auto it = std::find(all.begin(), all.end(), from);
        return {it, all.end()};
    }

    test::TestWorld world;
    test::TestDevice device{world.engine};
    firebase::Analytics analytics{firebase::AnalyticsOptions{}};
    test::HttpServer server;
    std::unique_ptr<firebase::RemoteConfig> rc;
    std::mutex traceMutex;
    std::vector<std::string> trace;
};

// Priority 2 and the false `unityAds` and `mainMenuAds` differ from the defaults (1, true, true),
// so a test can tell fetched values from defaults.
const char* kValues = R"({
  "AdsPriority": 2, "admobAds": true, "unityAds": false, "fbAds": true, "mainMenuAds": false,
  "gamePlaySmallBanner": true, "crossPromoImage": "https://cdn.test/play.png",
  "crossPromoImageLink": "https://store.test/play", "crossPromoImageMainMenu": "https://cdn.test/menu.png",
  "crossPromoImageLinkMainMenu": "https://store.test/menu"
})";

TEST_F(FirebaseManagerTest, InitialisesFetchesAndLogsInOrder) {
    serve(kValues);
    FirebaseManager& m = spawn();
    // Adding the component starts nothing by itself; the first frame does.
    EXPECT_FALSE(FirebaseManager::isInitialized);
    settle();

    EXPECT_TRUE(FirebaseManager::isInitialized);
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_EQ(FirebaseManager::Instance.get(), &m);
    EXPECT_TRUE(m.gameObject().survivesLoad());
    EXPECT_EQ(m.adsPriority, 2);
    EXPECT_TRUE(m.admobAds);
    EXPECT_FALSE(m.unityAds);
    EXPECT_TRUE(m.fbAds);
    EXPECT_FALSE(m.mainMenuAds);
    EXPECT_TRUE(m.gamePlaySmallBanner);
    EXPECT_EQ(m.crossPromoImg.get(), "https://cdn.test/play.png");
    EXPECT_EQ(m.imgLink.get(), "https://store.test/play");
    EXPECT_EQ(m.crossPromoImgMainMenu.get(), "https://cdn.test/menu.png");
    EXPECT_EQ(m.imgLinkMainMenu.get(), "https://store.test/menu");

    // The values are logged in the order they are read, which puts `mainMenuAds` last, after the
    // four links. That is the lone "false" just before the closing line.
    const std::vector<std::string> expected = {
        "Remote-Config Ready!",
        "Fetching Remote-Config Data...",
        "Firebase Successfully Initialized...",
        "2",
        "true",
        "false",
        "true",
        "true",
        "https://cdn.test/play.png",
        "https://store.test/play",
        "https://cdn.test/menu.png",
        "https://store.test/menu",
        "false",
        "Fetched Successfully...",
    };
    EXPECT_EQ(logFrom("Remote-Config Ready!"), expected);
    EXPECT_EQ(world.log.countLevel(log::Level::Error), 0);

    // The two main-menu image keys get no default, so they are missing from the `setDefaults` list
    // although they are read below.
    std::vector<std::string> calls = {
        "checkDependencies",
        "setDefaults AdsPriority,admobAds,unityAds,fbAds,mainMenuAds,gamePlaySmallBanner,"
        "crossPromoImage,crossPromoImageLink",
        "fetch 0",
        "activate",
    };
    // Every key is read twice in a row, so ten keys add twenty entries. Reading a value once and
    // reusing it for the log would change this trace.
    for (const char* key : {"AdsPriority", "admobAds", "unityAds", "fbAds", "gamePlaySmallBanner",
                            "crossPromoImage", "crossPromoImageLink", "crossPromoImageMainMenu",
                            "crossPromoImageLinkMainMenu", "mainMenuAds"}) {
        calls.push_back(std::string("get ") + key);  // the field…
        calls.push_back(std::string("get ") + key);  // …and the log line
    }
    EXPECT_EQ(traced(), calls);

    // Once per stretch of reachability.
    settle(5);
    EXPECT_EQ(tracedCount("checkDependencies"), 1);
    EXPECT_EQ(server.requestCount(), 1u);
}

// The source sends a single key. That key must win over its default, and the others must come from
// the defaults, not from whatever the fields held.
TEST_F(FirebaseManagerTest, TheDefaultsFillKeysTheSourceLeavesOut) {
    serve(R"({"admobAds": false})");
    FirebaseManager& m = spawn();
    settle();
    ASSERT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_EQ(m.adsPriority, 1);
    EXPECT_FALSE(m.admobAds);
    EXPECT_TRUE(m.unityAds);
    EXPECT_TRUE(m.mainMenuAds);
    EXPECT_EQ(m.crossPromoImg.get(), "");
    EXPECT_EQ(m.crossPromoImgMainMenu.get(), "");  // no default: reads empty
}

// The number is cut towards zero and then wrapped to 16 signed bits. So 2.9 gives 2 and -1.5 gives
// -1; 40000 - 65536 gives -25536; 70000.7 becomes 70000, then 4464; and -32769 + 65536 gives
// 32767. Text that is no finite number gives 0, while quoted "2.5" still converts.
TEST_F(FirebaseManagerTest, AdsPriorityConversion) {
    struct Case {
        const char* json;  // the value as the source sends it
        int expected;
    };
    const Case cases[] = {
        {"2.9", 2},          {"-1.5", -1},         {"3", 3},
        {"40000", -25536},   {"70000.7", 4464},    {"32768", -32768},
        {"-32769", 32767},   {"1e20", 0},          {"\"NaN\"", 0},
        {"\"Infinity\"", 0}, {"\"-Infinity\"", 0}, {"\"abc\"", 0},
        {"\"2.5\"", 2},      {"true", 1},
    };
    serve("{}");
    FirebaseManager& m = spawn();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // No case expects 99, so a fetch that never wrote the field can't pass on the previous
        // case's value.
        m.adsPriority = 99;
        server.respond(HttpResponse{200, std::string(R"({"AdsPriority": )") + c.json + "}"});
        // A new stretch of reachability fetches again.
        device.setOnline(false);
        // The manager has to see one frame offline. Switching off and on between two frames would
        // go unnoticed, and nothing would be fetched.
        settle(1);
        device.setOnline(true);
        settle();
        ASSERT_TRUE(FirebaseManager::isVariablesFetched);
        EXPECT_EQ(m.adsPriority, c.expected);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Calls the conversion directly, without the JSON and the client's own parsing in between.
    for (double v : {nan, inf, -inf}) EXPECT_EQ(FirebaseManager::toAdsPriority(v), 0);
    EXPECT_EQ(FirebaseManager::toAdsPriority(-0.9), 0);
    EXPECT_EQ(FirebaseManager::toAdsPriority(65537.0), 1);
}

TEST_F(FirebaseManagerTest, StartingOfflineWaitsForTheNetwork) {
    serve(kValues);
    device.setOnline(false);
    FirebaseManager& m = spawn();
    settle(5);
    EXPECT_TRUE(traced().empty());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(FirebaseManager::isInitialized);
    EXPECT_FALSE(FirebaseManager::isVariablesFetched);
    // Nothing was traced, not even `setDefaults`, so this 1 is the field's own starting value.
    EXPECT_EQ(m.adsPriority, 1);

    device.setOnline(true);
    settle();
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_EQ(tracedCount("checkDependencies"), 1);
    EXPECT_EQ(m.adsPriority, 2);
}

TEST_F(FirebaseManagerTest, LosingTheNetworkClearsTheFlagsAndKeepsTheValues) {
    serve(kValues);
    FirebaseManager& m = spawn();
    settle();
    ASSERT_TRUE(FirebaseManager::isVariablesFetched);

    // Set before the outage, so that a fetch made while offline would show up as priority 3.
    server.respond(HttpResponse{200, R"({"AdsPriority": 3, "admobAds": false})"});
    device.network.setSimulatedOutage(true);  // F8 or the script's "network off"
    settle(3);
    EXPECT_FALSE(FirebaseManager::isInitialized);
    EXPECT_FALSE(FirebaseManager::isVariablesFetched);
    EXPECT_EQ(m.adsPriority, 2);
    EXPECT_TRUE(m.admobAds);
    EXPECT_EQ(m.crossPromoImg.get(), "https://cdn.test/play.png");
    EXPECT_EQ(tracedCount("checkDependencies"), 1);

    device.network.setSimulatedOutage(false);
    settle();
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_EQ(tracedCount("checkDependencies"), 2);
    // Coming back online runs the whole sequence again, dependency check included, on the same
    // manager.
    EXPECT_EQ(tracedCount("fetch 0"), 2);
    EXPECT_EQ(m.adsPriority, 3);
    EXPECT_FALSE(m.admobAds);
}

TEST_F(FirebaseManagerTest, ASecondManagerDestroysItself) {
    serve(kValues);
    FirebaseManager& first = spawn();
    settle();
    ASSERT_TRUE(FirebaseManager::isVariablesFetched);

    GameObject& copy = world.engine.create("FirebaseManager");
    copy.addComponent<FirebaseManager>();
    // A weak pointer shows whether the copy is gone without keeping it alive.
    std::weak_ptr<GameObject> copyAlive = copy.sharedSelf();
    world.step();
    EXPECT_TRUE(copyAlive.expired());
    EXPECT_EQ(FirebaseManager::Instance.get(), &first);
    // The copy leaves the surviving manager's flags as they were.
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_TRUE(FirebaseManager::isInitialized);
    EXPECT_EQ(first.adsPriority, 2);
    settle(3);
    EXPECT_EQ(tracedCount("checkDependencies"), 1);  // no second initialisation

    // Survives a scene load.
    world.engine.registerScene("next", 1, [](Engine& e) { e.create("other"); });
    world.engine.loadScene("next");
    world.step(2);
    EXPECT_EQ(FirebaseManager::Instance.get(), &first);
}

// The menu scene brings a copy each time it loads. Whether the surviving manager's fetch lands
// two frames before the copy's creation step, in the same frame or two frames after it, the
// fetch is announced and stays announced: nothing would fetch again.
class CopyAroundFetchTest : public FirebaseManagerTest,
                            public ::testing::WithParamInterface<int> {};

// The worker is held at "activate", so the test itself picks the frame in which the fetch lands
// relative to the copy's creation.
TEST_P(CopyAroundFetchTest, TheFetchStaysAnnounced) {
    const int landing = GetParam();  // frames after the copy's creation step
    serve(kValues);
    // The fetch's continuation stops just before it announces the values, until released.
    std::mutex gate;
    std::condition_variable cv;
    bool held = false, released = false;
    std::atomic<int> fetches{0};
    // This replaces the fixture's hook, so `traced()` stays empty here and fetches are counted
    // separately.
    rc->setTraceHook([&](const std::string& op) {
        if (op == "fetch 0") ++fetches;
        if (op != "activate") return;
        std::unique_lock lock(gate);
        held = true;
        cv.notify_all();
        // Blocks only the client's worker; the test thread goes on stepping frames.
        cv.wait(lock, [&] { return released; });
    });
    spawn();
    world.step();
    {
        std::unique_lock lock(gate);
        // The loop may start only once the fetch has reached the gate. Otherwise a release at an
        // early frame would not fix when it lands.
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return held; }));
    }
    auto release = [&] {
        {
            std::lock_guard lock(gate);
            released = true;
        }
        cv.notify_all();
        // Waiting here makes the announcement complete before the coming step, so it belongs to
        // exactly this frame.
        rc->waitIdle();
    };
    const int copyFrame = 3;
    for (int frame = 0; frame < 8; ++frame) {
        // With `landing` -2 the release comes at frame 1, with 0 at frame 3 just before the copy
        // is made, and with 2 at frame 5. Eight frames leave at least two more after the latest
        // release.
        if (frame == copyFrame + landing) release();
        if (frame == copyFrame)
            world.engine.create("FirebaseManager").addComponent<FirebaseManager>();
        world.step();
    }
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_TRUE(FirebaseManager::isInitialized);
    EXPECT_EQ(fetches, 1);
}

// The upper end of the range is excluded: the values are -2, -1, 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(FramesAroundTheCopy, CopyAroundFetchTest, ::testing::Range(-2, 3));

TEST_F(FirebaseManagerTest, FailedAndThrottledFetchesSayWhyAndKeepWaiting) {
    struct Case {
        const char* name;
        HttpResponse response;
        const char* line;
    };
    // The throttled case has to stay first. Its line is 12:00:00 plus 150 seconds, and every round
    // moves the clock on by five minutes.
    const Case cases[] = {
        // The fake clock stands at 12/22/2026 12:00:00 local time.
        {"throttled",
         {429, "", {{"Retry-After", "150"}}},
         "Fetch Throttled Until 12/22/2026 12:02:30"},
        {"server error", {500, "no"}, "Fetch Failed For Unknown Reason..."},
        {"malformed", {200, "{oops"}, "Fetch Failed For Unknown Reason..."},
        {"wrong type",
         {200, R"({"admobAds": {"on": true}})"},
         "Fetch Failed For Unknown Reason..."},
        {"oversized", {200, std::string(65 * 1024 + 1, ' ')}, "Fetch Failed For Unknown Reason..."},
        {"stalled", {200, kValues, {}, 5000ms}, "Fetch Failed For Unknown Reason..."},
    };
    // A total of 300 ms makes the stalled case, whose answer takes 5000 ms, end by timeout soon.
    useSource(server.url(), 1, 300ms);
    FirebaseManager& m = spawn();
    server.respond(HttpResponse{200, kValues});
    settle();
    ASSERT_TRUE(FirebaseManager::isVariablesFetched);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond(c.response);
        device.setOnline(false);
        settle(1);
        // Cleared after the offline frame, so that lines from the earlier successful fetch or the
        // previous case can't satisfy the checks below.
        world.log.clear();
        device.setOnline(true);
        settle();
        EXPECT_TRUE(world.log.contains(c.line));
        EXPECT_FALSE(world.log.contains("Fetched Successfully..."));
        EXPECT_TRUE(FirebaseManager::isInitialized);
        EXPECT_FALSE(FirebaseManager::isVariablesFetched);
        EXPECT_EQ(m.adsPriority, 2);  // the previous values stay
        EXPECT_TRUE(m.admobAds);
        EXPECT_EQ(m.imgLink.get(), "https://store.test/play");
        // No retry timer: nothing more happens in this stretch.
        const auto requests = server.requestCount();
        settle(3);
        EXPECT_EQ(server.requestCount(), requests);
        device.clock.advance(std::chrono::minutes(5));  // past any throttle
    }
}

TEST_F(FirebaseManagerTest, FramesGoOnWhileAFetchIsUnderWay) {
    useSource(server.url(), 1, 5000ms);
    server.respond(HttpResponse{200, kValues, {}, 400ms});
    spawn();
    world.step();
    // Without this wait the frames below might all pass before the request was even sent.
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    world.step(10);  // the frames do not wait for the server
    EXPECT_FALSE(FirebaseManager::isVariablesFetched);
    rc->waitIdle();
    // No frame is stepped after the wait: the fetch's own continuation sets the flag, not the
    // manager's next update.
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
}

TEST_F(FirebaseManagerTest, AFetchThatEndsAfterTheNetworkWentLeavesTheFlagsAlone) {
    useSource(server.url(), 1, 5000ms);
    server.respond(HttpResponse{200, kValues, {}, 300ms});
    FirebaseManager& m = spawn();
    world.step();
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    device.setOnline(false);
    // The manager must notice the loss in this frame, before the answer delayed by 300 ms arrives.
    world.step();
    rc->waitIdle();  // the fetch succeeds now, after the loss
    EXPECT_FALSE(FirebaseManager::isVariablesFetched);
    EXPECT_FALSE(FirebaseManager::isInitialized);
    // Still the starting value: the late result is dropped as a whole, values as well as flags.
    EXPECT_EQ(m.adsPriority, 1);

    server.respond(HttpResponse{200, kValues});
    device.setOnline(true);
    settle();
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_EQ(m.adsPriority, 2);
}

// Two workers let both requests run at once. The older is answered after 100 ms and the newer
// after 600 ms, so the older ends while the newer is still open.
TEST_F(FirebaseManagerTest, AnOlderFetchFinishingFirstReportsPending) {
    useSource(server.url(), 2, 5000ms);
    server.respond(HttpResponse{200, kValues});
    FirebaseManager& m = spawn();
    settle();
    ASSERT_TRUE(FirebaseManager::isVariablesFetched);

    server.respond({HttpResponse{200, R"({"AdsPriority": 3})", {}, 100ms},
                    HttpResponse{200, R"({"AdsPriority": 4})", {}, 600ms}});
    world.log.clear();
    firebase::Task<void> older = m.FetchRemoteConfigDataAsync();
    // The first fetch above was request 1, so this waits for the older call's request. It thereby
    // takes the 100 ms answer before the newer call can.
    ASSERT_TRUE(server.waitForRequests(2, 5s));
    firebase::Task<void> newer = m.FetchRemoteConfigDataAsync();
    ASSERT_TRUE(older.waitFor(5s));
    EXPECT_TRUE(world.log.contains("Latest Fetch Call Still Pending..."));
    // The flag was true before these two calls; an outdated result must not leave the values
    // announced as fetched.
    EXPECT_FALSE(FirebaseManager::isVariablesFetched);
    ASSERT_TRUE(newer.waitFor(5s));
    EXPECT_TRUE(FirebaseManager::isVariablesFetched);
    EXPECT_EQ(m.adsPriority, 4);
}

TEST_F(FirebaseManagerTest, UnusableClientLibrariesAreAnError) {
    // A source file that doesn't exist makes the dependency check fail, so no fetch is attempted.
    useSource("/nonexistent/remote_config.json");
    spawn();
    // Several frames, to show that the failed check is neither repeated nor logged again while the
    // network stays up.
    settle(4);
    EXPECT_TRUE(
        world.log.contains("Could not resolve all Firebase dependencies: UnavailableMissing"));
    EXPECT_EQ(world.log.countLevel(log::Level::Error), 1);
    EXPECT_FALSE(FirebaseManager::isInitialized);
    EXPECT_EQ(tracedCount("fetch 0"), 0);
    EXPECT_EQ(tracedCount("checkDependencies"), 1);  // once per stretch
    for (const char* line : kFetchedLines) EXPECT_FALSE(world.log.contains(line));
}

// Offline, nothing has been initialised, yet events must reach both the log and analytics. The
// three-part form joins its parts with underscores: "city", "complete" and 5 give
// "city_complete_5".
TEST_F(FirebaseManagerTest, LogsCustomEventsInAnyState) {
    world.engine.setService<firebase::Analytics>(&analytics);
    device.setOnline(false);
    FirebaseManager& m = spawn();
    world.step();
    m.LogCustomEvent("Remove_Ads_For_24_Hours");
    m.LogCustomEvent("city", "complete", 5);
    EXPECT_TRUE(world.log.contains("Remove_Ads_For_24_Hours"));
    EXPECT_TRUE(world.log.contains("city_complete_5"));
    EXPECT_EQ(analytics.loggedNames(),
              (std::vector<std::string>{"Remove_Ads_For_24_Hours", "city_complete_5"}));
}

TEST_F(FirebaseManagerTest, NoNetworkServiceMeansNothingStarts) {
    serve(kValues);
    // The server and client are ready, so the missing reachability service is the only thing that
    // holds the manager back. It counts as being offline.
    world.engine.setService<device::NetworkReachability>(nullptr);
    spawn();
    settle(3);
    EXPECT_TRUE(traced().empty());
    EXPECT_FALSE(FirebaseManager::isInitialized);
}

}  // namespace
}  // namespace ts
