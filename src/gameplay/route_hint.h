#pragma once
// "Show me the way": the pause panel's button plans a route from where the vehicle stands to
// the bay (the autopilot's planner, off the frame as route_planning.h says, so the frame never
// waits for it) and draws it on the ground as a trail of chevrons a few centimetres above each
// floor, pointing the way to drive: one colour forwards, another in reverse, where each chevron
// also has a bar behind it (a shape, so the two read apart without their colours). The trail
// stays after the game resumes, fading out behind the vehicle as it drives, until the vehicle is
// in the bay or the player asks again. When no route can be found the panel says so.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/autopilot_planner.h"
#include "platform/engine/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace ts {

// A chevron on the route: where it lies (y: the floor under it), the way the vehicle travels
// there (degrees, as the courses give yaws) and whether it travels in reverse.
struct RouteMark {
    Vec3 position{0, 0, 0};
    float yaw = 0;
    bool reverse = false;
};

// Chevrons every `spacing` metres along the route's driven path (a lift ride is not drawn),
// the last one on the route's end.
std::vector<RouteMark> routeMarks(const RoutePlan& plan, float spacing = 1.5f);

// The route ends where the vehicle's body first covers the bay's finish point, which can leave
// its centre short of the painted lines: a last mark on that point, when it lies ahead, shows
// where to stop.
void endAtFinish(std::vector<RouteMark>& marks, const CourseDef& course, int vehicle);

// Marks `from` onwards, forward or reverse ones, as one flat mesh lying `lift` metres above
// their floors; null when there are none.
MeshHandle routeMesh(const std::vector<RouteMark>& marks, std::size_t from, bool reverse,
                     float lift = 0.08f);

class RouteHint : public Component {
  public:
    TS_COMPONENT(RouteHint)
    enum class State { Idle, Planning, Shown, NoRoute };

    static constexpr const char* kPlanning = "Planning a route\xE2\x80\xA6";
    static constexpr const char* kShown = "Follow the arrows to the bay.";
    static constexpr const char* kNoRoute = "No route from here. Drive clear and ask again.";

    // The pause panel's line that says what the hint is doing; hidden while it has nothing
    // to say.
    Handle<Label> status;
    Color forwardColor = Color::rgb(0x2EE6D6);
    Color reverseColor = Color::rgb(0xFF8A3D);

    void update() override;
    void onDestroy() override;
    std::span<const Operation> operations() const override;

    // The button: plans from the vehicle's pose now.
    void showRoute();

    State state() const { return state_; }
    const RoutePlan& plan() const { return plan_; }
    const std::vector<RouteMark>& marks() const { return marks_; }
    // The drawn trail (children "forward" and "reverse"), or null.
    GameObject* trail() const { return trail_.get(); }
    // Marks the vehicle has driven past, no longer drawn.
    std::size_t passed() const { return passed_; }

  private:
    struct Job {
        int level = 0;
        CourseDef course;
        int vehicle = 0;
        Placement from;
        RoutePlan plan;
        std::atomic<bool> done{false};
    };
    GameObject* vehicle(int* index) const;
    bool vehicleParked() const;
    void say(const std::string& text);
    void draw();
    void clearTrail();

    State state_ = State::Idle;
    std::shared_ptr<Job> job_;
    RoutePlan plan_;
    std::vector<RouteMark> marks_;
    std::size_t passed_ = 0;
    Handle<GameObject> trail_;
};

}  // namespace ts
