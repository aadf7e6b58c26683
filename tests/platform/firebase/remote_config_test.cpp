// The remote-configuration client against a real HTTP server on 127.0.0.1 and local files.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/engine/log.h"
#include "platform/firebase/firebase.h"
#include "support/http_server.h"
#include "temp_dir.h"

namespace ts::firebase {
namespace {

using namespace std::chrono_literals;
using test::HttpResponse;
using test::HttpServer;

// A settable wall clock shared with the client's worker threads.
struct TestNow {
    std::atomic<std::int64_t> secs{1798000000};  // 2026-12-23
    SystemTime operator()() const { return SystemTime(std::chrono::seconds(secs.load())); }
};

struct RemoteConfigTest : ::testing::Test {
    RemoteConfigTest() { log::setStderrEnabled(false); }
    ~RemoteConfigTest() override { log::setStderrEnabled(true); }

    std::unique_ptr<RemoteConfig> make(const std::string& source,
                                       std::chrono::milliseconds total = 2000ms) {
        RemoteConfigOptions o;
        o.source = source;
        o.bundledPath = dir.file("bundled.json", R"({"AdsPriority": 3})");
        o.connectTimeout = 500ms;
        o.totalTimeout = total;
        o.now = [this] { return now(); };
        return std::make_unique<RemoteConfig>(std::move(o));
    }
    static void fetchAndWait(RemoteConfig& rc, std::chrono::seconds expiry = 0s) {
        ASSERT_TRUE(rc.fetch(expiry).waitFor(10s));
    }

    log::LogCapture log;
    test::TempDir dir;
    TestNow now;
    HttpServer server;
};

const char* kGood = R"({"AdsPriority": 2, "admobAds": false, "crossPromoImage": "img.png"})";

TEST_F(RemoteConfigTest, HttpSuccessRecordsAndActivatesFetchedValues) {
    server.respond(HttpResponse{200, kGood});
    auto rc = make(server.url());
    rc->setDefaults({{"AdsPriority", 1}, {"admobAds", true}, {"unityAds", true}});
    EXPECT_EQ(rc->checkDependencies().waitFor(5s), true);
    fetchAndWait(*rc);

    const ConfigInfo info = rc->info();
    EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Success);
    EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::None);
    EXPECT_EQ(info.fetchTime, now());
    // Fetched values wait for activate.
    EXPECT_EQ(rc->getValue("AdsPriority").doubleValue(), 1);
    EXPECT_EQ(rc->getValue("AdsPriority").source, ValueSource::Default);
    EXPECT_TRUE(rc->activate().result());
    EXPECT_EQ(rc->getValue("AdsPriority").doubleValue(), 2);
    EXPECT_EQ(rc->getValue("AdsPriority").source, ValueSource::Remote);
    EXPECT_FALSE(rc->getValue("admobAds").booleanValue());
    EXPECT_TRUE(rc->getValue("unityAds").booleanValue());  // default stays for absent keys
    EXPECT_EQ(rc->getValue("crossPromoImage").stringValue(), "img.png");
    EXPECT_EQ(rc->getValue("nothing").source, ValueSource::Static);
    EXPECT_EQ(rc->getValue("nothing").stringValue(), "");
    EXPECT_FALSE(rc->activate().result());  // nothing new

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].path, "/config.json");
}

// Every bad answer fails the fetch with a reason in the log, and the values read before stay.
TEST_F(RemoteConfigTest, BadAnswersFailTheFetchAndKeepThePreviousValues) {
    struct Case {
        const char* name;
        HttpResponse response;
        const char* reason;  // part of the logged reason
    };
    const std::string big(70 * 1024, ' ');
    const Case cases[] = {
        {"server error", {500, "oops"}, "HTTP 500"},
        {"not found", {404, ""}, "HTTP 404"},
        {"malformed", {200, R"({"AdsPriority": 2,)"}, "malformed JSON"},
        {"not an object", {200, "[1, 2]"}, "expected a JSON object"},
        {"wrong type", {200, R"({"admobAds": [true]})"}, "key \"admobAds\": expected a number"},
        {"null value", {200, R"({"AdsPriority": null})"}, "key \"AdsPriority\""},
        {"oversized", {200, "{\"a\": 1}" + big}, "larger than 64 KiB"},
        {"stall", {200, kGood, {}, 3000ms}, "timed out"},
        {"hang up", {200, "", {}, 0ms, true}, "Empty reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond({HttpResponse{200, kGood}, c.response});
        auto rc = make(server.url(), 400ms);
        fetchAndWait(*rc);
        rc->activate();
        log.clear();
        fetchAndWait(*rc);
        const ConfigInfo info = rc->info();
        EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Failure);
        EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::Error);
        EXPECT_NE(info.lastError.find(c.reason), std::string::npos) << info.lastError;
        EXPECT_EQ(log.countLevel(log::Level::Warning), 1);
        EXPECT_FALSE(rc->activate().result());
        EXPECT_EQ(rc->getValue("AdsPriority").doubleValue(), 2);
        EXPECT_EQ(rc->getValue("crossPromoImage").stringValue(), "img.png");
    }
}

TEST_F(RemoteConfigTest, TooManyRequestsThrottlesUntilRetryAfter) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        SystemTime until;
    };
    const SystemTime t = now();
    const Case cases[] = {
        {"seconds", {{"Retry-After", "120"}}, t + 120s},
        {"http date",
         {{"Retry-After", "Wed, 23 Dec 2026 10:00:00 GMT"}},
         SystemTime(std::chrono::seconds(1798020000))},
        {"missing", {}, t + 60s},
        {"garbage", {{"Retry-After", "soon"}}, t + 60s},
        // A server asking for more than a year is capped at a year, however it asks.
        {"seconds past a year", {{"Retry-After", "99999999999"}}, t + 365 * 24h},
        {"a date far away", {{"Retry-After", "Sat, 01 Jan 2950 00:00:00 GMT"}}, t + 365 * 24h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer s;
        s.respond({HttpResponse{429, "", c.headers}, HttpResponse{200, kGood}});
        auto rc = make(s.url());
        fetchAndWait(*rc);
        ConfigInfo info = rc->info();
        EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Failure);
        EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::Throttled);
        EXPECT_EQ(info.throttledEndTime, c.until);

        // Refused without asking the server while the throttle lasts…
        fetchAndWait(*rc);
        EXPECT_EQ(rc->info().lastFetchFailureReason, FetchFailureReason::Throttled);
        EXPECT_EQ(s.requestCount(), 1u);
        // …and asked again once it is over.
        now.secs =
            std::chrono::duration_cast<std::chrono::seconds>(c.until.time_since_epoch()).count() +
            1;
        fetchAndWait(*rc);
        EXPECT_EQ(rc->info().lastFetchStatus, LastFetchStatus::Success);
        EXPECT_EQ(s.requestCount(), 2u);
        now.secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    }
}

TEST_F(RemoteConfigTest, CacheExpiryZeroAlwaysGoesToTheSource) {
    server.respond(HttpResponse{200, kGood});
    auto rc = make(server.url());
    fetchAndWait(*rc, 0s);
    fetchAndWait(*rc, 0s);
    EXPECT_EQ(server.requestCount(), 2u);
    fetchAndWait(*rc, 3600s);  // a success 0 s old is young enough
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(rc->info().lastFetchStatus, LastFetchStatus::Success);
    now.secs += 3601;
    fetchAndWait(*rc, 3600s);
    EXPECT_EQ(server.requestCount(), 3u);
}

// An older fetch that finishes while a newer one is under way leaves the record pending.
TEST_F(RemoteConfigTest, OverlappingFetchesReportTheLatest) {
    server.respond({HttpResponse{200, kGood, {}, 200ms},
                    HttpResponse{200, R"({"AdsPriority": 7})", {}, 800ms}});
    auto rc = make(server.url());
    Task<void> first = rc->fetch(0s);
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    Task<void> second = rc->fetch(0s);
    ASSERT_TRUE(first.waitFor(5s));
    EXPECT_EQ(rc->info().lastFetchStatus, LastFetchStatus::Pending);
    ASSERT_TRUE(second.waitFor(5s));
    EXPECT_EQ(rc->info().lastFetchStatus, LastFetchStatus::Success);
    rc->activate();
    EXPECT_EQ(rc->getValue("AdsPriority").doubleValue(), 7);
}

TEST_F(RemoteConfigTest, FileSources) {
    const std::string good = dir.file("good.json", kGood);
    struct Case {
        const char* name;
        std::string source;
        DependencyStatus dependency;
        LastFetchStatus fetch;
        double adsPriority;
    };
    const Case cases[] = {
        {"bundled default", "", DependencyStatus::Available, LastFetchStatus::Success, 3},
        {"plain path", good, DependencyStatus::Available, LastFetchStatus::Success, 2},
        {"file url", "file://" + good, DependencyStatus::Available, LastFetchStatus::Success, 2},
        {"file://localhost", "file://localhost" + good, DependencyStatus::Available,
         LastFetchStatus::Success, 2},
        {"missing", dir.path() + "/none.json", DependencyStatus::UnavailableMissing,
         LastFetchStatus::Failure, 0},
        {"a folder", dir.path(), DependencyStatus::UnavailableUnreadable, LastFetchStatus::Failure,
         0},
        {"unsupported scheme", "ftp://127.0.0.1/config.json", DependencyStatus::Available,
         LastFetchStatus::Failure, 0},
        {"relative file url", "file://config.json", DependencyStatus::Available,
         LastFetchStatus::Failure, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rc = make(c.source);
        auto dep = rc->checkDependencies();
        ASSERT_TRUE(dep.waitFor(5s));
        EXPECT_EQ(dep.result(), c.dependency) << toString(dep.result());
        fetchAndWait(*rc);
        EXPECT_EQ(rc->info().lastFetchStatus, c.fetch);
        rc->activate();
        EXPECT_EQ(rc->getValue("AdsPriority").doubleValue(), c.adsPriority);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RemoteConfigTest, LogsNoCredentialsOfTheSource) {
    auto rc = make("https://user:secret@127.0.0.1:1/config.json?key=secret#x");
    EXPECT_EQ(rc->sourceDescription(), "https://127.0.0.1:1/config.json");
}

TEST_F(RemoteConfigTest, ShuttingDownCutsATransferShort) {
    server.respond(HttpResponse{200, kGood, {}, 30000ms});
    auto rc = make(server.url(), 30000ms);
    Task<void> t = rc->fetch(0s);
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    rc.reset();                    // must not wait out the stalled server
    EXPECT_TRUE(t.isCompleted());  // cancelled, and its job finished before the workers went
}

TEST(RemoteValue, TypedReadsConvertLikeTheService) {
    struct Case {
        Value v;
        double number;
        bool boolean;
        std::string text;
    };
    const Case cases[] = {
        {Value(1), 1, true, "1"},          {Value(2.9), 2.9, true, "2.9"},
        {Value(-1.5), -1.5, true, "-1.5"}, {Value(0.0), 0, false, "0"},
        {Value(true), 1, true, "true"},    {Value(false), 0, false, "false"},
        {Value("2.5"), 2.5, false, "2.5"}, {Value(" 40000 "), 40000, false, " 40000 "},
        {Value("true"), 0, true, "true"},  {Value("YES"), 0, true, "YES"},
        {Value("1"), 1, true, "1"},        {Value("abc"), 0, false, "abc"},
        {Value(""), 0, false, ""},         {Value("2.5x"), 0, false, "2.5x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.v.asDouble(), c.number);
        EXPECT_EQ(c.v.asBool(), c.boolean);
        EXPECT_EQ(c.v.asString(), c.text);
    }
    EXPECT_TRUE(std::isnan(Value("NaN").asDouble()));
    EXPECT_EQ(Value("Infinity").asDouble(), HUGE_VAL);
    EXPECT_EQ(Value("-inf").asDouble(), -HUGE_VAL);
}

TEST(FirebaseTasks, ContinuationsRunOnAWorkerThread) {
    auto runner = std::make_shared<TaskRunner>(2);
    const auto mainId = std::this_thread::get_id();
    Promise<int> p(runner);
    std::atomic<bool> ranOffMain{false};
    Task<int> later = p.task().continueWith([&](const Task<int>& t) {
        ranOffMain = std::this_thread::get_id() != mainId;
        return t.result() * 2;
    });
    p.set(21);
    ASSERT_TRUE(later.waitFor(5s));
    EXPECT_EQ(later.result(), 42);
    EXPECT_TRUE(ranOffMain);

    // Attached after completion: still on a worker.
    std::atomic<bool> again{false};
    Task<void> done = p.task().continueWith(
        [&](const Task<int>&) { again = std::this_thread::get_id() != mainId; });
    ASSERT_TRUE(done.waitFor(5s));
    EXPECT_TRUE(again);

    // After shutdown a continuation is dropped, not run on the caller.
    runner->shutdown();
    std::atomic<bool> ran{false};
    p.task().continueWith([&](const Task<int>&) { ran = true; });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ts::firebase
