// Analytics: JSON lines in the data folder and the background upload.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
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

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

template <class P>
bool eventually(P pred, std::chrono::milliseconds timeout = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

struct AnalyticsTest : ::testing::Test {
    AnalyticsTest() { log::setStderrEnabled(false); }
    ~AnalyticsTest() override { log::setStderrEnabled(true); }
    AnalyticsOptions options() {
        AnalyticsOptions o;
        o.eventsPath = dir.path() + "/analytics.jsonl";
        o.now = [] { return SystemTime(std::chrono::milliseconds(1798000000123)); };
        o.retryMin = 10ms;
        o.retryMax = 40ms;
        o.connectTimeout = 500ms;
        o.totalTimeout = 2000ms;
        return o;
    }
    log::LogCapture log;
    test::TempDir dir;
};

TEST_F(AnalyticsTest, EachEventIsOneWellFormedJsonLine) {
    const std::vector<std::string> names = {"Remove_Ads_For_24_Hours", "city_complete_5",
                                            "quote\"and\nnewline", "ünï"};
    {
        Analytics a(options());
        for (const auto& n : names) a.logEvent(n);
        EXPECT_EQ(a.loggedNames(), names);
    }
    const auto lines = readLines(dir.path() + "/analytics.jsonl");
    ASSERT_EQ(lines.size(), names.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto j = nlohmann::json::parse(lines[i]);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j.size(), 2u);
        EXPECT_EQ(j.at("time"), "2026-12-23T04:26:40.123Z");
        EXPECT_EQ(j.at("name"), names[i]);
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/analytics.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second run appends.
    {
        Analytics a(options());
        a.logEvent("again");
    }
    EXPECT_EQ(readLines(dir.path() + "/analytics.jsonl").size(), names.size() + 1);
}

TEST_F(AnalyticsTest, UploadRetriesUntilTheServerTakesTheEvents) {
    HttpServer server;
    server.respond({HttpResponse{500, ""}, HttpResponse{200, ""}});
    AnalyticsOptions o = options();
    o.uploadUrl = server.url("/events");
    Analytics a(o);
    a.logEvent("one");
    a.logEvent("two");
    ASSERT_TRUE(eventually([&] { return a.uploadedCount() == 2; }));
    EXPECT_EQ(a.pendingUploads(), 0u);
    const auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 2u);
    const auto& last = reqs.back();
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.headers.at("content-type"), "application/x-ndjson");
    // Every line that reached the server is an event line; none was sent twice with success.
    std::size_t names = 0;
    for (std::size_t i = 1; i < reqs.size(); ++i) {
        std::istringstream body(reqs[i].body);
        for (std::string line; std::getline(body, line);) {
            EXPECT_TRUE(nlohmann::json::parse(line).contains("name"));
            ++names;
        }
    }
    EXPECT_EQ(names, 2u);
    EXPECT_EQ(log.countLevel(log::Level::Warning), 1);  // the 500, once
}

TEST_F(AnalyticsTest, AThrottledUploadWaitsAsLongAsTheServerAsks) {
    // Retries are 10 ms apart here; the server's 429 asks for a second's rest first.
    HttpServer server;
    server.respond({HttpResponse{429, "", {{"Retry-After", "1"}}}, HttpResponse{200, ""}});
    AnalyticsOptions o = options();
    o.uploadUrl = server.url("/events");
    Analytics a(o);
    a.logEvent("one");
    ASSERT_TRUE(eventually([&] { return server.requests().size() >= 1; }));
    const auto asked = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_TRUE(eventually([&] { return a.uploadedCount() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(AnalyticsTest, KeepsABoundedQueueWhileOffline) {
    HttpServer server;
    server.respond(HttpResponse{200, ""});
    std::atomic<bool> online{false};
    AnalyticsOptions o = options();
    o.uploadUrl = server.url("/events");
    o.queueCapacity = 3;
    o.online = [&] { return online.load(); };
    Analytics a(o);
    for (const char* n : {"e1", "e2", "e3", "e4", "e5"}) a.logEvent(n);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(a.pendingUploads(), 3u);
    EXPECT_EQ(a.droppedCount(), 2u);
    EXPECT_EQ(log.count("Analytics: the upload queue is full; dropping the oldest events"), 1);

    online = true;
    a.wakeUploader();
    ASSERT_TRUE(eventually([&] { return a.uploadedCount() == 3; }));
    std::string sent;
    for (const auto& r : server.requests()) sent += r.body;
    EXPECT_EQ(sent.find("\"e2\""), std::string::npos);
    EXPECT_NE(sent.find("\"e3\""), std::string::npos);
    EXPECT_NE(sent.find("\"e5\""), std::string::npos);
    // The file has all five.
    EXPECT_EQ(readLines(o.eventsPath).size(), 5u);
}

TEST_F(AnalyticsTest, UnsentEventsWaitForTheNextRun) {
    HttpServer server;
    server.respond(HttpResponse{200, ""});
    AnalyticsOptions o = options();
    o.uploadUrl = server.url("/events");
    {
        AnalyticsOptions offline = o;
        offline.online = [] { return false; };
        Analytics a(offline);
        a.logEvent("first run");
    }
    EXPECT_EQ(readLines(o.eventsPath + ".pending").size(), 1u);
    {
        Analytics a(o);
        a.logEvent("second run");
        ASSERT_TRUE(eventually([&] { return a.uploadedCount() == 2; }));
    }
    std::string sent;
    for (const auto& r : server.requests()) sent += r.body;
    EXPECT_NE(sent.find("\"first run\""), std::string::npos);
    EXPECT_NE(sent.find("\"second run\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(o.eventsPath + ".pending"));
}

TEST_F(AnalyticsTest, RefusesAnUploadAddressThatIsNotHttp) {
    AnalyticsOptions o = options();
    o.uploadUrl = "ftp://127.0.0.1/events";
    Analytics a(o);
    a.logEvent("kept");
    EXPECT_EQ(log.countLevel(log::Level::Error), 1);
    EXPECT_EQ(a.pendingUploads(), 0u);
    EXPECT_EQ(readLines(o.eventsPath).size(), 1u);
}

// The events file and the unsent-events file are the game's own: a link in their place (to a
// file outside the data folder) is refused with one line, never written or read through.
TEST_F(AnalyticsTest, LinksInPlaceOfItsFilesAreNeverFollowed) {
    for (const char* name : {"/analytics.jsonl", "/analytics.jsonl.pending"}) {
        SCOPED_TRACE(name);
        log.clear();
        const std::string outside = dir.path() + "/outside";
        std::ofstream(outside) << "keep me\n";
        std::filesystem::create_symlink(outside, dir.path() + name);
        HttpServer s;
        {
            AnalyticsOptions o = options();
            o.uploadUrl = s.url();  // the unsent events are read back only when there is an upload
            Analytics a(o);
            a.logEvent("city_complete_1");
        }
        EXPECT_EQ(readLines(outside), std::vector<std::string>{"keep me"});
        EXPECT_EQ(log.countLevel(log::Level::Error), 1) << log.texts().front();
        for (const char* f : {"/analytics.jsonl", "/analytics.jsonl.pending"})
            std::filesystem::remove(dir.path() + f);
    }
}

}  // namespace
}  // namespace ts::firebase
