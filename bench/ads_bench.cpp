// What the ads cost the main thread: the event queue's post and drain, one frame of the ad
// manager with both networks started and banners up, and syncing the drawn house ads.

#include <benchmark/benchmark.h>

#include "ads/ads_manager.h"
#include "platform/ads/ad_free_area.h"
#include "platform/ads/house.h"
#include "platform/ads/house_view.h"
#include "platform/device/device.h"
#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"
#include "remote/firebase_manager.h"

using namespace ts;

static void BM_QueuePostDrain16(benchmark::State& state) {
    ads::AdEventQueue q;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) q.post([&n] { ++n; });
        q.drain();
    }
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_QueuePostDrain16);

namespace {

// A headless run of the splash scene's ad manager over the house network.
struct AdsRun {
    AdsRun() {
        log::setStderrEnabled(false);
        engine.setService<PrefStore>(&prefs);
        engine.setService<device::NetworkReachability>(&net);
        engine.setService<ads::MediationAds>(&house.mediation());
        engine.setService<ads::VideoAds>(&house.video());
        engine.addSystem(&queue);
        engine.addSystem(&house);
        engine.addSystem(&view);
        GameObject& f = engine.create("FirebaseManager");
        f.setActive(false);
        FirebaseManager& fm = f.addComponent<FirebaseManager>();
        FirebaseManager::Instance = &fm;
        fm.admobAds = true;
        FirebaseManager::isVariablesFetched = true;
        AdsManager& a = engine.create("AdsManager").addComponent<AdsManager>();
        a.admobAdaptiveBannerId = a.admobMediumRectBannerId = a.admobInterstitialId =
            a.admobRewardedVideoId = "unit";
        a.useMediumRectBanner = true;
        a.UnityAdId = "1";
        for (int i = 0; i < 600; ++i) engine.frame(1.0 / 60);  // everything loaded and showing
    }
    ~AdsRun() {
        engine.clear();
        engine.removeSystem(&view);
        engine.removeSystem(&house);
        engine.removeSystem(&queue);
    }
    Engine engine;
    MemoryPrefStore prefs;
    device::NetworkReachability net{[] { return true; }, std::chrono::milliseconds(1000)};
    ads::AdEventQueue queue;
    ads::HouseAds house{engine, queue, [] {
                            ads::HouseAdConfig c;
                            c.latency = 0.1;
                            return c;
                        }()};
    ads::HouseAdView view{engine, house.screen()};
};

}  // namespace

static void BM_AdsFrame(benchmark::State& state) {
    AdsRun run;
    for (auto _ : state) run.engine.frame(1.0 / 60);
}
BENCHMARK(BM_AdsFrame);

static void BM_HouseViewSync(benchmark::State& state) {
    AdsRun run;
    for (auto _ : state) run.view.sync();
}
BENCHMARK(BM_HouseViewSync);

// The layout's share of a frame: the free room beside a bottom banner and a medium rectangle.
static void BM_AdFreeRoom(benchmark::State& state) {
    const std::vector<Rect> ads = {{0, 612, 1280, 108}, {0, 0, 450, 375}};
    for (auto _ : state) benchmark::DoNotOptimize(ads::freeRoom({1280, 720}, ads, {1920, 1080}));
}
BENCHMARK(BM_AdFreeRoom);
