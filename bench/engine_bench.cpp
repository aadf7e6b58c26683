// An engine frame with 2,000 objects of two components each; 10,000 store writes with one
// frame-end commit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"

namespace ts {
namespace {

struct Spin : Component {
    float angle = 0;
    void update() override { angle += 90.0f * Time::deltaTime(); }
};
struct Bob : Component {
    float phase = 0;
    void update() override { phase += Time::deltaTime(); }
    void lateUpdate() override { transform().setLocalPosition({0, phase * 0.01f, 0}); }
};

void BM_EngineFrame2000Objects(benchmark::State& state) {
    Engine e;
    for (int i = 0; i < 2000; ++i) {
        GameObject& o = e.create("o" + std::to_string(i));
        o.addComponent<Spin>();
        o.addComponent<Bob>();
    }
    e.frame(1.0 / 60.0);
    for (auto _ : state) e.frame(1.0 / 60.0);
}
BENCHMARK(BM_EngineFrame2000Objects)->Unit(benchmark::kMicrosecond);

// 10,000 writes in one frame, spread over `range(0)` distinct keys: the game itself uses about
// sixty keys, and writes to one key within a frame reach the disk as one row.
void BM_PrefsCommit10000Writes(benchmark::State& state) {
    log::setStderrEnabled(false);
    const int keys = static_cast<int>(state.range(0));
    char tmpl[] = "/tmp/tsbenchXXXXXX";
    std::filesystem::path dir = ::mkdtemp(tmpl);
    auto store = SqlitePrefStore::open((dir / "prefs.db").string());
    std::vector<std::string> names;
    for (int k = 0; k < keys; ++k) names.push_back("key" + std::to_string(k));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < 10000; ++i)
            store->setInt(names[static_cast<size_t>(i % keys)], i + round);
        state.ResumeTiming();
        store->commit();
    }
    store.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrefsCommit10000Writes)->Arg(64)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ts
