// The soak's faults and a short soak. The injected ad-load failures are seeded and leave the
// fill draws as they were; thirty levels played by the autopilot in one process, with the
// network flapping and a fifth of the ad loads failing, all end in the bay, with no sanitizer
// report, no pile-up of objects kept across loads and memory that stops growing. The full soak
// (300 levels, with the memory curve) is bench/soak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ads/ads.h"
#include "platform/ads/house.h"
#include "reliability/temp_dir.h"
#include "support/test_world.h"

namespace ts {
namespace {

// Per load: 'f' filled, 'n' no fill, 'e' an injected error.
std::string loadPattern(double fillRate, double failRate, std::uint64_t seed, int loads,
                        std::uint64_t* injected = nullptr) {
    test::TestWorld world{0.1};
    ads::AdEventQueue queue;
    ads::HouseAdConfig c;
    c.latency = 0.05;
    c.fillRate = fillRate;
    c.loadFailRate = failRate;
    c.seed = seed;
    ads::HouseAds house(world.engine, queue, c);
    world.engine.addSystem(&queue);
    world.engine.addSystem(&house);
    std::string pattern;
    for (int i = 0; i < loads; ++i) {
        house.mediation().LoadRewarded(
            "r", {}, [&](std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::AdError> e) {
                if (ad)
                    pattern += 'f';
                else if (e && e->code == 0 && e->message == "Internal error.")
                    pattern += 'e';
                else if (e && e->code == 3)
                    pattern += 'n';
                else
                    pattern += '?';
            });
        world.step(2);
    }
    if (injected) *injected = house.injectedFailures();
    world.engine.removeSystem(&house);
    world.engine.removeSystem(&queue);
    return pattern;
}

TEST(SoakFaults, InjectedAdLoadFailuresAreSeededAndLeaveTheFillDrawsAlone) {
    constexpr int kLoads = 1000;
    EXPECT_EQ(loadPattern(1.0, 0.0, 1, 50), std::string(50, 'f'));
    EXPECT_EQ(loadPattern(1.0, 1.0, 1, 50), std::string(50, 'e'));

    std::uint64_t injected = 0;
    const std::string faulty = loadPattern(1.0, 0.2, 1, kLoads, &injected);
    ASSERT_EQ(faulty.size(), static_cast<std::size_t>(kLoads));
    const auto errors = std::count(faulty.begin(), faulty.end(), 'e');
    EXPECT_EQ(std::count(faulty.begin(), faulty.end(), 'f') + errors, kLoads);
    EXPECT_EQ(static_cast<std::uint64_t>(errors), injected);
    EXPECT_GT(errors, kLoads * 15 / 100);
    EXPECT_LT(errors, kLoads * 25 / 100);
    EXPECT_EQ(loadPattern(1.0, 0.2, 1, kLoads), faulty) << "the same seed fails the same loads";
    EXPECT_NE(loadPattern(1.0, 0.2, 2, kLoads), faulty);

    // With a fill rate below one, the loads that find no fill are the same with or without the
    // injected failures: a replay recorded before keeps its ads.
    const std::string plain = loadPattern(0.5, 0.0, 3, 200);
    const std::string both = loadPattern(0.5, 0.3, 3, 200);
    ASSERT_EQ(plain.size(), both.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain[i] == 'n', both[i] == 'n');
    }
    EXPECT_NE(both.find('e'), std::string::npos);
}

TEST(SoakFaults, TheSecondNetworkReportsAnInjectedFailureAsAnInternalError) {
    test::TestWorld world{0.1};
    ads::AdEventQueue queue;
    ads::HouseAdConfig c;
    c.latency = 0.05;
    c.loadFailRate = 1.0;
    ads::HouseAds house(world.engine, queue, c);
    world.engine.addSystem(&queue);
    world.engine.addSystem(&house);
    struct Listener : ads::InitializationListener, ads::LoadListener {
        bool initialized = false;
        std::optional<ads::LoadError> error;
        std::string message;
        void OnInitializationComplete() override { initialized = true; }
        void OnInitializationFailed(ads::InitializationError, const std::string&) override {}
        void OnUnityAdsAdLoaded(const std::string&) override { error.reset(); }
        void OnUnityAdsFailedToLoad(const std::string&, ads::LoadError e,
                                    const std::string& m) override {
            error = e;
            message = m;
        }
    };
    auto l = std::make_shared<Listener>();
    house.video().Initialize("game", true, l);
    world.step(3);
    ASSERT_TRUE(l->initialized) << "start-ups are not loads: they never fail by injection";
    house.video().Load("Android_Rewarded", l);
    world.step(3);
    ASSERT_TRUE(l->error.has_value());
    EXPECT_EQ(*l->error, ads::LoadError::INTERNAL_ERROR);
    EXPECT_EQ(l->message, "Internal error.");
    world.engine.removeSystem(&house);
    world.engine.removeSystem(&queue);
}

bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

std::map<std::string, std::string> fields(const std::string& line) {
    std::map<std::string, std::string> f;
    std::istringstream in(line);
    std::string item;
    while (in >> item)
        if (auto eq = item.find('='); eq != std::string::npos)
            f[item.substr(0, eq)] = item.substr(eq + 1);
    return f;
}

// Thirty levels take about a minute and a quarter under ASan on two cores: the test runs in the
// asan build (CI), or anywhere with TS_SOAK=1.
TEST(Soak30, ThirtyLevelsUnderFaultsAllCompleteWithNoLeakAndFlatMemory) {
    if (!sanitizedBuild() && std::getenv("TS_SOAK") == nullptr)
        GTEST_SKIP() << "runs in the asan build, or with TS_SOAK=1";
    constexpr int kLevels = 30;
    test::TempDir d;
    const std::string err = d.file("soak.err");
    const std::string cmd =
        "XDG_CONFIG_HOME=" + d.path.string() +
        " ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:quarantine_size_mb=16"
        " LSAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 " +
        TS_GAME_BINARY + " --headless --soak " + std::to_string(kLevels) + " --data-dir " +
        d.file("data") + " 2>" + err;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::map<std::string, std::string>> levels;
    std::string summary, all;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        const std::string line = buf;
        all += line;
        if (line.rfind("level=", 0) == 0) levels.push_back(fields(line));
        if (line.rfind("soak: ", 0) == 0 && line.find(" levels, ") != std::string::npos)
            summary = line;
    }
    const int status = ::pclose(p);

    std::ifstream errIn(err);
    std::string errLine, sanitizer;
    while (std::getline(errIn, errLine))
        if (errLine.find("Sanitizer") != std::string::npos ||
            errLine.find("runtime error:") != std::string::npos)
            sanitizer += errLine + "\n";
    EXPECT_TRUE(sanitizer.empty()) << sanitizer;
    EXPECT_EQ(status, 0) << all;
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(kLevels)) << all;
    for (const auto& l : levels) {
        SCOPED_TRACE("level " + l.at("level"));
        EXPECT_EQ(l.at("outcome"), "complete")
            << "course " << l.at("course") << " vehicle " << l.at("vehicle");
        // Objects kept across scene loads (the ad and analytics managers, the network banner)
        // are the same few at every level's end.
        EXPECT_EQ(l.at("survivors"), levels[1].at("survivors"));
    }
    // The faults did happen.
    EXPECT_NE(summary.find("network flaps"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("network flaps 0;"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("by injection 0;"), std::string::npos) << summary;

    // Memory. The heap in use is nearly the same at every level's end: the last reading within
    // 1 MiB of the highest of levels 5 to 15. The resident set also holds what the allocator
    // keeps, and later courses are bigger: the last reading within 64 MiB of the highest of
    // levels 5 to 15 (a scene's worth of memory lost on every load would go past that).
    long heap = 0, rss = 0;
    for (int i = 4; i < 15; ++i) {
        heap = std::max(heap, std::stol(levels[i].at("heap_kib")));
        rss = std::max(rss, std::stol(levels[i].at("rss_kib")));
    }
    const long lastHeap = std::stol(levels.back().at("heap_kib"));
    const long last = std::stol(levels.back().at("rss_kib"));
    EXPECT_LE(lastHeap, heap + 1024) << "heap KiB: levels 5-15 at most " << heap;
    EXPECT_LE(last, rss + 64 * 1024) << "resident KiB: levels 5-15 at most " << rss;
    RecordProperty("rss_last_kib", std::to_string(last));
    RecordProperty("heap_last_kib", std::to_string(lastHeap));
}

}  // namespace
}  // namespace ts
