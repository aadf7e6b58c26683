// --soak N: the autopilot plays N levels in a row in one process, as a player would go through
// them: every course of both modes in turn, the vehicle changing each level, the level scene
// left by the outcome panels' own buttons (next, skip by a video, retry), the ad-free-day offer
// declined, the pause panel's interstitial and the double-coins video watched to the end when
// they come. Meanwhile the network flaps (--network-flap) and ad loads fail (--ad-fail-rate).
// After each level one line with the resident memory; at the end a summary. The exit code is
// non-zero when any level was not completed or the flow got stuck.
//
// --network-flap alone (without --soak) only flaps the network.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ads/ads_manager.h"
#include "app/platform_setup.h"
#include "content/course.h"
#include "content/vehicles.h"
#include "gameplay/autopilot.h"
#include "gameplay/game_manager.h"
#include "platform/ads/house.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/pressable.h"
#include "platform/prefs/prefs.h"
#include "scenes/scenes.h"
#include "state/keys.h"

namespace ts {
namespace {

constexpr double kLevelTimeLimit = 120;  // game seconds the autopilot gets per level
// Real seconds a step may wait for the game (a panel to open, a scene to load) before the run
// counts the level's flow as stuck and moves on by loading the next level itself.
constexpr double kStuckAfter = 30;
constexpr double kStepGap = 0.5;  // real seconds between two presses, as a quick player

long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes the program holds on the heap: sharper than the resident set, which keeps the pages a
// freed block leaves behind.
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its allocator stands in for malloc's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
long heapKiB() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#elif defined(__EMSCRIPTEN__)
    const struct mallinfo m = mallinfo();  // the browser's C library has no mallinfo2
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#endif
}

bool active(const Handle<GameObject>& h) {
    GameObject* o = h.get();
    return o != nullptr && o->activeInHierarchy();
}

// Presses the first active object of that name that has something to press.
bool press(Engine& engine, const std::string& name) {
    for (const auto& o : engine.objects()) {
        if (o->destroyed() || !o->activeInHierarchy() || o->name() != name) continue;
        for (const auto& c : o->components())
            if (auto* p = dynamic_cast<Pressable*>(c.get())) return p->press();
    }
    return false;
}

bool rewardedReady() {
    AdsManager* ads = AdsManager::Instance.get();
    return ads != nullptr &&
           ((ads->rewardVideoAd && ads->rewardVideoAd->CanShowAd()) || ads->isUnityRewardedReady);
}

struct LevelPlan {
    int course = 0;  // 0-based
    std::string mode;
    int vehicle = 0;
};

struct Row {
    int level = 0;  // 1-based position in the run
    LevelPlan plan;
    std::string outcome;
    int contacts = 0;
    double seconds = 0;
    long rssKiB = 0;
    long heapKiB = 0;
    int objects = 0;    // live scene objects at the level's end
    int survivors = 0;  // of which kept across scene loads: must not pile up
};

class SoakRun {
  public:
    SoakRun(PlatformContext& ctx, int levels)
        : ctx_(ctx), engine_(ctx.engine), levels_(levels), report_(ctx.options.soakReport) {}

    static LevelPlan planFor(int index) {
        LevelPlan p;
        p.course = index % kLevelCount;
        p.mode = std::string((index / kLevelCount) % 2 == 0 ? keys::kModeCity : keys::kModeModern);
        p.vehicle = index % kVehicleCount;
        return p;
    }

    // The keys the menu and the garage would have written before the level scene loads.
    void storePlan(const LevelPlan& p, bool withLevel) {
        ctx_.prefs.setInt(keys::kCurrentVehicle, p.vehicle);
        if (!withLevel) return;
        ctx_.prefs.setInt(keys::kLevelNo, p.course);
        ctx_.prefs.setString(keys::kModeName, p.mode);
    }

    void begin() {
        storePlan(planFor(0), true);
        ctx_.startScene = kLevelScene;
        if (!report_.empty()) {
            // Private like everything else the game writes: a new report is made 0600.
            if (int fd = ::open(report_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
                ::close(fd);
            std::ofstream out(report_, std::ios::trunc);
            if (!out) {
                std::fprintf(stderr, "tightspot: cannot write the soak report %s\n",
                             report_.c_str());
                ctx_.failCode = 2;
                return;
            }
            out << "level\tcourse\tmode\tvehicle\toutcome\tcontacts\tseconds\trss_kib\theap_kib"
                   "\tobjects\tsurvivors\n";
        }
        rssStart_ = residentKiB();
    }

    void frame() {
        const double now = engine_.realTime();
        if (handleFullScreenAd(now)) return;
        switch (phase_) {
            case Phase::Arrive:
                arrive(now);
                break;
            case Phase::Pausing:
                pausing(now);
                break;
            case Phase::Driving:
                driving(now);
                break;
            case Phase::Leaving:
                leaving(now);
                break;
            case Phase::Done:
                break;
        }
    }

  private:
    enum class Phase { Arrive, Pausing, Driving, Leaving, Done };

    void enter(Phase p, double now) {
        phase_ = p;
        phaseStart_ = now;
        nextStepAt_ = now + kStepGap;
    }

    // A full-screen ad is watched to its end, then closed. Nothing else happens meanwhile.
    bool handleFullScreenAd(double now) {
        auto* screen = engine_.service<ads::HouseAdScreen>();
        const ads::HouseFullScreen* ad = screen != nullptr ? screen->current() : nullptr;
        if (ad == nullptr) {
            if (adUp_) {
                adUp_ = false;
                nextStepAt_ = now + kStepGap;
                phaseStart_ = now;  // the wait for the game starts again after the ad
            }
            return false;
        }
        if (!adUp_) {
            adUp_ = true;
            (ad->rewarded() ? rewardedShown_ : interstitialsShown_)++;
        }
        if (ad->remaining() <= 0 && !screen->pressClose()) screen->pressSkip();
        return true;
    }

    void arrive(double now) {
        GameManager* gm = GameManager::instance.get();
        // A new level controller, and the last one gone: the level scene has (re)loaded.
        if (gm == nullptr || !previous_.empty() || engine_.activeSceneName() != kLevelScene) {
            if (now - phaseStart_ > kStuckAfter) recoverStuck(now);
            return;
        }
        gm_ = gm;
        if (active(gm->adsControlPanel)) {
            if (now >= nextStepAt_) {
                press(engine_, "adsControlExit");
                nextStepAt_ = now + kStepGap;
            }
            return;
        }
        // Every fifth level the player pauses first: the pause panel shows an interstitial.
        if (index_ % 5 == 4 && !pausedThisLevel_) {
            pausedThisLevel_ = true;
            press(engine_, "pausePanel");
            enter(Phase::Pausing, now);
            return;
        }
        startDriving(now);
    }

    void pausing(double now) {
        if (now < nextStepAt_) return;
        if (GameManager* gm = gm_.get(); gm != nullptr && active(gm->pausePanel))
            press(engine_, "resume");
        startDriving(now);
    }

    void startDriving(double now) {
        auto result = std::make_shared<std::optional<AutopilotReport>>();
        if (!attachAutopilot(
                engine_, [result](const AutopilotReport& r) { *result = r; }, kLevelTimeLimit)) {
            if (now - phaseStart_ > kStuckAfter) recoverStuck(now);
            return;
        }
        result_ = result;
        enter(Phase::Driving, now);
    }

    void driving(double now) {
        if (!result_ || !result_->has_value()) {
            // The autopilot reports by its time limit in game seconds; a game whose clock
            // stopped (a panel left frozen) would never report.
            if (now - phaseStart_ > kLevelTimeLimit * 1.5 + kStuckAfter) {
                AutopilotReport r;
                r.outcome = AutopilotOutcome::Timeout;
                r.seconds = now - phaseStart_;
                record(r, "stuck");
                leave(now);
            }
            return;
        }
        const AutopilotReport r = **result_;
        result_.reset();
        record(r, toString(r.outcome));
        leave(now);
    }

    void record(const AutopilotReport& r, const std::string& outcome) {
        Row row;
        row.level = index_ + 1;
        row.plan = planFor(index_);
        row.outcome = outcome;
        row.contacts = r.contacts;
        row.seconds = r.seconds;
        row.rssKiB = residentKiB();
        row.heapKiB = heapKiB();
        for (const auto& o : engine_.objects()) {
            if (o->destroyed()) continue;
            ++row.objects;
            if (o->survivesLoad()) ++row.survivors;
        }
        if (outcome != "complete") ++lost_;
        const std::string line = fmt::format(
            "level={} course={} mode={} vehicle={} outcome={} contacts={} seconds={:.1f} "
            "rss_kib={} heap_kib={} objects={} survivors={}",
            row.level, row.plan.course + 1, row.plan.mode, row.plan.vehicle, row.outcome,
            row.contacts, row.seconds, row.rssKiB, row.heapKiB, row.objects, row.survivors);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (!report_.empty()) {
            std::ofstream out(report_, std::ios::app);
            out << row.level << '\t' << row.plan.course + 1 << '\t' << row.plan.mode << '\t'
                << row.plan.vehicle << '\t' << row.outcome << '\t' << row.contacts << '\t'
                << fmt::format("{:.1f}", row.seconds) << '\t' << row.rssKiB << '\t' << row.heapKiB
                << '\t' << row.objects << '\t' << row.survivors << '\n';
        }
        if (played_ == 0) first_ = row;
        if (row.rssKiB > peak_.rssKiB) peak_ = row;
        last_ = row;
        ++played_;
    }

    // Chooses how this level's scene is left for the next one, as a player would.
    void leave(double now) {
        if (index_ + 1 >= levels_) {
            finish();
            return;
        }
        const Row& row = last_;
        const LevelPlan next = planFor(index_ + 1);
        // The outcome panels' next and skip go on to the following course of the same mode.
        const bool following = next.mode == row.plan.mode && next.course == row.plan.course + 1;
        steps_.clear();
        if (row.outcome == "complete") {
            steps_.push_back({Step::WaitPanel, "completePanel"});
            if (index_ % 2 == 0) steps_.push_back({Step::Reward, "RequestDoubleCoins"});
            steps_.push_back(following ? Step{Step::Press, "next"} : Step{Step::Retry, "retry_2"});
        } else if (row.outcome == "fail" && row.contacts >= 3) {
            steps_.push_back({Step::WaitPanel, "failPanel"});
            if (following) steps_.push_back({Step::Reward, "RequestSkipLevel"});
            steps_.push_back({Step::Retry, "retry_3"});
        } else {
            // No outcome panel (out of time, or no route): the pause panel's retry.
            steps_.push_back({Step::Press, "pausePanel"});
            steps_.push_back({Step::Retry, "retry"});
        }
        storePlan(next, false);
        previous_ = gm_;
        enter(Phase::Leaving, now);
    }

    void leaving(double now) {
        // The scene has gone: the next level is loading.
        if (gm_.empty()) {
            nextLevel(now);
            return;
        }
        GameManager* gm = gm_.get();
        // A video button pressed while the network was out, or with no video ready, shows a
        // notice; the player closes it and goes on.
        const std::pair<const Handle<GameObject>*, const char*> notices[] = {
            {&gm->noads, "noadsClose"}, {&gm->noInternetPanel, "noInternetExit"}};
        for (const auto& [panel, close] : notices)
            if (active(*panel)) {
                if (now >= nextStepAt_) {
                    press(engine_, close);
                    nextStepAt_ = now + kStepGap;
                }
                return;
            }
        if (now - phaseStart_ > kStuckAfter) {
            recoverStuck(now);
            return;
        }
        if (now < nextStepAt_ || steps_.empty()) return;
        const Step s = steps_.front();
        switch (s.kind) {
            case Step::WaitPanel:
                if (!active(s.name == "completePanel" ? gm->completePanel : gm->failPanel)) return;
                break;
            case Step::Reward:
                // A video button is only pressed while a video is ready, as a player would
                // after seeing "no video" once; the button itself handles the other cases.
                if (rewardedReady()) press(engine_, s.name);
                break;
            case Step::Retry:
                storePlan(planFor(index_ + 1), true);
                [[fallthrough]];
            case Step::Press:
                if (!press(engine_, s.name)) {
                    log::warning("soak: level {}: could not press {}", index_ + 1, s.name);
                    if (s.kind != Step::Press) return;  // the way out: wait for it to be pressable
                }
                break;
        }
        steps_.erase(steps_.begin());
        nextStepAt_ = now + kStepGap;
        phaseStart_ = now;
    }

    void nextLevel(double now) {
        ++index_;
        pausedThisLevel_ = false;
        enter(Phase::Arrive, now);
        // `previous_` reads empty now; arrive() waits for the new controller.
    }

    // The game did not move on by itself: say so, count it, and load the next level directly.
    void recoverStuck(double now) {
        ++stuck_;
        log::error("soak: level {} stuck in phase {}; loading the next level", index_ + 1,
                   static_cast<int>(phase_));
        std::printf("soak: level %d: the game's flow got stuck; loading the next level\n",
                    index_ + 1);
        if (phase_ == Phase::Arrive || phase_ == Phase::Pausing) {
            // The level never started driving: it counts as lost.
            AutopilotReport r;
            record(r, "stuck");
            if (index_ + 1 >= levels_) {
                finish();
                return;
            }
        }
        storePlan(planFor(index_ + 1), true);
        engine_.setTimeScale(1);
        previous_ = GameManager::instance;
        gm_ = GameManager::instance;
        engine_.loadScene(kLevelScene);
        steps_.clear();
        enter(Phase::Leaving, now);
        if (gm_.empty()) nextLevel(now);
    }

    void finish() {
        phase_ = Phase::Done;
        std::uint64_t injected = 0;
        if (auto* house = engine_.service<ads::HouseAds>()) injected = house->injectedFailures();
        std::printf(
            "soak: %d levels, %d complete, %d not; flow stuck %d times; network flaps %d; ad "
            "loads failed by injection %llu; interstitials %d, rewarded videos %d shown; rss "
            "start %ld KiB, peak %ld KiB at level %d, last %ld KiB; heap first %ld KiB, last %ld "
            "KiB\n",
            played_, played_ - lost_, lost_, stuck_, flaps(),
            static_cast<unsigned long long>(injected), interstitialsShown_, rewardedShown_,
            rssStart_, peak_.rssKiB, peak_.level, last_.rssKiB, first_.heapKiB, last_.heapKiB);
        std::fflush(stdout);
        ctx_.exitCode = lost_ > 0 || stuck_ > 0 ? 1 : 0;
        engine_.requestQuit();
    }

  public:
    // The network switch counts its own flaps; the soak only reads them.
    std::function<int()> flaps = [] { return 0; };

  private:
    struct Step {
        enum Kind { WaitPanel, Press, Reward, Retry } kind;
        std::string name;
    };

    PlatformContext& ctx_;
    Engine& engine_;
    int levels_;
    std::string report_;
    int index_ = 0;  // 0-based position of the level being played
    Phase phase_ = Phase::Arrive;
    double phaseStart_ = 0, nextStepAt_ = 0;
    Handle<GameManager> gm_, previous_;
    std::shared_ptr<std::optional<AutopilotReport>> result_;
    std::vector<Step> steps_;
    // Only what the summary needs: a run keeps no per-level list, so its own bookkeeping does
    // not grow the heap it measures.
    Row first_, peak_, last_;
    int played_ = 0;
    bool pausedThisLevel_ = false;
    bool adUp_ = false;
    int lost_ = 0, stuck_ = 0;
    int interstitialsShown_ = 0, rewardedShown_ = 0;
    long rssStart_ = 0;
};

}  // namespace

void setupSoak(PlatformContext& ctx) {
    Engine& engine = ctx.engine;
    auto flaps = std::make_shared<int>(0);
    ctx.owned.push_back(flaps);
    if (ctx.options.networkFlap > 0) {
        const double period = ctx.options.networkFlap;
        ctx.frameStart.push_back([&engine, flaps, period, next = period]() mutable {
            auto* net = engine.service<device::NetworkReachability>();
            if (net == nullptr || engine.realTime() < next) return;
            next += period;
            net->toggleSimulatedOutage();
            ++*flaps;
        });
    }
    if (ctx.options.soak <= 0) return;
    auto run = std::make_shared<SoakRun>(ctx, ctx.options.soak);
    run->flaps = [flaps] { return *flaps; };
    run->begin();
    if (ctx.failCode != 0) return;
    ctx.owned.push_back(run);
    ctx.frameStart.push_back([run] { run->frame(); });
}

}  // namespace ts
