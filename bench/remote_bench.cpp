// Costs the main thread pays for remote config and the device: the per-frame reachability
// poll (cached and uncached), a typed read under the client's lock, and parsing a source body.

#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/device/device.h"
#include "platform/firebase/firebase.h"
#include "platform/firebase/transport.h"

using namespace ts;

// Four independent timings, each handing its result to DoNotOptimize so the compiler cannot drop
// the call being measured. Objects that should outlive one iteration are built before the loop and
// stay out of the time.
static void BM_MachineHasNetwork(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(device::machineHasNetwork());
}
BENCHMARK(BM_MachineHasNetwork);

static void BM_ReachabilityPollCached(benchmark::State& state) {
    // Kept across iterations: a poller built inside the loop would have no earlier answer to
    // reuse.
    device::NetworkReachability net;
    for (auto _ : state) benchmark::DoNotOptimize(net.reachable());
}
BENCHMARK(BM_ReachabilityPollCached);

static void BM_RemoteConfigRead(benchmark::State& state) {
    firebase::RemoteConfigOptions o;
    o.source = "/nonexistent";
    firebase::RemoteConfig rc(o);
    rc.setDefaults({{"AdsPriority", 1}, {"admobAds", true}, {"crossPromoImage", ""}});
    // The key lookup and the conversion to bool are both timed.
    for (auto _ : state) benchmark::DoNotOptimize(rc.getValue("admobAds").booleanValue());
}
BENCHMARK(BM_RemoteConfigRead);

static void BM_ParseSource(benchmark::State& state) {
    // Ten keys mixing a number, booleans and strings, one of them empty.
    const std::string body = R"({"AdsPriority": 2, "admobAds": true, "unityAds": true,
      "fbAds": false, "mainMenuAds": true, "gamePlaySmallBanner": true,
      "crossPromoImage": "https://cdn.test/a.png", "crossPromoImageLink": "https://x.test/a",
      "crossPromoImageMainMenu": "https://cdn.test/b.png", "crossPromoImageLinkMainMenu": ""})";
    for (auto _ : state) {
        // A fresh map makes every parse insert into an empty one; its construction and destruction
        // are timed too.
        std::map<std::string, firebase::Value, std::less<>> out;
        benchmark::DoNotOptimize(firebase::detail::parseValues(body, out, nullptr));
    }
}
BENCHMARK(BM_ParseSource);
