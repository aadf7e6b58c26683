#pragma once
// The autopilot: sits on the level's vehicle, plans a route into the bay (autopilot_planner.h)
// and drives it through the vehicle's own controller with a player's inputs (gas, brake,
// steering) at parking speeds: it steers for the route's own curvature a moment ahead and
// corrects by how far its rear axle stands off the route and how crooked it is, so that it
// holds the route to a few centimetres, as a parallel park needs. It stops and changes gear at
// every cusp, waits in a gate's trigger until the gate has opened, waits aboard a lift until it
// has risen, waits out a set piece that carries the vehicle, and plans again from where it
// stands after any wait or when it strays from the route. It reports the level's end once.

#include <functional>
#include <optional>
#include <string>

#include "content/course_library.h"
#include "gameplay/autopilot_planner.h"
#include "platform/engine/engine.h"

namespace ts {

class VehicleController;
class player;

enum class AutopilotOutcome { Complete, Fail, Timeout };
const char* toString(AutopilotOutcome o);

struct AutopilotReport {
    int course = 0;  // 1-based, as the command line counts levels
    int vehicle = 0;
    AutopilotOutcome outcome = AutopilotOutcome::Timeout;
    int contacts = 0;
    double seconds = 0;  // game seconds from the autopilot's start
    std::string note;    // why, when the route could not be planned
    // How it parked, once complete (parking_score.h): stars 1 to 3, 0 when it did not.
    int stars = 0;
    float offset = 0, heading = 0;
};
// "course=N vehicle=V outcome=complete contacts=K seconds=S stars=S offset=M heading=D"
std::string formatReport(const AutopilotReport& r);

class Autopilot : public Component {
  public:
    TS_COMPONENT(Autopilot)

    // Set before the first frame.
    CourseDef course;
    int levelNo = 0;  // 0-based
    int vehicle = 0;
    double timeLimit = 120;  // game seconds
    std::function<void(const AutopilotReport&)> onEnd;

    void start() override;
    void update() override;
    void fixedUpdate() override;

    const RoutePlan& plan() const { return plan_; }
    bool finished() const { return finished_; }
    int replans() const { return replans_; }

  private:
    enum class Phase { Drive, Stop, Wait, Done, BackOff };
    struct Segment {
        std::size_t first, last;  // pose indices, inclusive
        bool reverse;
        float waitAfter;  // seconds to stand still at its end (a lift ride follows)
    };
    bool replan();
    // Plans again from where the vehicle stands; when it is pinned there (no route from its
    // pose, or stuck twice in the same spot), it first backs a few metres away, as a driver
    // would, up to kMaxBackOffs times in a level.
    void replanOrBackOff(VehicleController& ctl, bool stuck);
    void backOff(VehicleController& ctl);
    void finish(AutopilotOutcome o, const std::string& note = "");
    void drive(VehicleController& ctl, float dt);
    void hold(VehicleController& ctl);
    bool waitingForProps(double now);
    Vec2 rearOf(const RoutePose& p) const;
    // Where the rear axle stands on the present segment: the route leg from pose `leg` to the
    // next, `t` of the way along it, at the point `at`.
    struct RouteFix {
        std::size_t leg = 0;
        float t = 0;
        Vec2 at{0, 0};
    };
    // The curvature (1/m, positive to the right) to steer for, from the fix, the vehicle's yaw
    // and its rear axle's position, at `speed` m/s.
    float steeringCurvature(const RouteFix& fix, float yaw, Vec2 rear, float speed) const;

    RoutePlan plan_;
    std::vector<float> speedLimit_;  // km/h, per route pose
    std::vector<float> rearLeg_;     // m, from each route pose's rear axle to the next one's
    std::vector<bool> lipZone_;      // per route pose: crossing a ramp's lip
    std::vector<Segment> segments_;
    std::size_t seg_ = 0, progress_ = 0;
    Phase phase_ = Phase::Drive;
    double startTime_ = 0, waitUntil_ = 0, lastProgressTime_ = 0;
    float bestRemaining_ = 1e9f;
    bool replanAfterWait_ = false;
    static constexpr int kMaxBackOffs = 3;
    int backOffs_ = 0;
    bool backReverse_ = false;  // the way the back-off drives
    Vec2 backFrom_{0, 0};
    Vec2 lastStuckAt_{1e9f, 1e9f};
    double backUntil_ = 0;
    bool finished_ = false;
    int replans_ = 0;
    std::vector<double> gateEntered_;  // per prop: when the body first touched its trigger
    std::vector<bool> setPieceSeen_;   // per prop: set pieces and pushers already waited for
    PlannerVehicle model_;
    bool trace_ = false;  // TS_AUTOPILOT_TRACE set: the driver's state on stderr every second
    double nextTrace_ = 0;
};

// Puts an autopilot on the level's vehicle once the level controller has started it: true
// when it did (or one is already there).
bool attachAutopilot(Engine& engine, std::function<void(const AutopilotReport&)> onEnd,
                     double timeLimit = 120);

}  // namespace ts
