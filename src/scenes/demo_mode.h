#pragma once
// The main menu's demo: after a spell without any input on the menu's first panel, or from its
// "watch demo" button, the autopilot plays showcase courses one after another behind a small
// overlay; any input (key, mouse, touch, controller) ends it and puts the menu back as it was.
//
// A demo is only watched: it reads the store (the chosen vehicle, its body version and paint)
// and writes nothing, so it earns no coins, opens no levels, shows no ads and logs no level
// events. The course is built inside the menu scene (no scene load), so the menu's panels,
// their state and the showroom are simply hidden while it plays and shown again after.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content/course.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

struct AutopilotReport;

// What a demo course is made of: every root object the builder made (destroying them removes
// the course), the vehicle to drive and the course it stands on (empty when the file was bad).
struct DemoCourse {
    std::vector<Handle<GameObject>> objects;
    Handle<GameObject> vehicle;
    std::optional<CourseDef> course;
};
using DemoCourseBuilder = std::function<DemoCourse(Engine&, int level, int vehicle)>;

class DemoMode : public Component {
  public:
    TS_COMPONENT(DemoMode)
    static constexpr float kIdleSeconds = 30;
    // After a course: the celebration plays out, then the next one is built.
    static constexpr float kAfterCompleteSeconds = 5;
    static constexpr float kAfterFailSeconds = 1.5f;
    static constexpr double kCourseTimeLimit = 100;

    // The panel whose idleness starts the demo, and the pop-ups that hold it off while open.
    Handle<GameObject> firstPanel;
    std::vector<Handle<GameObject>> blockers;
    // Hidden while the demo plays and shown again afterwards (the panels' canvases, the
    // showroom and its lighting); only those that were showing come back.
    std::vector<Handle<GameObject>> hideWhilePlaying;
    Handle<GameObject> overlay;
    Handle<Label> caption;  // the course being played
    // 0-based course indexes, played in turn; the turn carries over from one demo to the next.
    std::vector<int> showcase{3, 11, 13, 5, 20, 16};
    DemoCourseBuilder buildCourse;

    void update() override;
    std::span<const Operation> operations() const override;

    // The "watch demo" button, and what the idle timer calls.
    void watchDemo();
    // Ends the demo and shows the menu as it was.
    void stopDemo();

    bool playing() const { return playing_; }
    float idleSeconds() const { return idle_; }
    // The course being played (0-based), or -1.
    int course() const { return playing_ ? level_ : -1; }
    const DemoCourse& current() const { return current_; }
    // How far the pointer must travel to end a demo: the hand that clicked "watch demo" may
    // rest on the mouse.
    static constexpr float kPointerTravel = 24;  // screen pixels

    // True when the player pressed, touched, scrolled or pushed anything this frame.
    static bool anyInput();
    // How far the pointer moved this frame, in screen pixels.
    static float pointerTravel();

  private:
    bool atFirstPanel() const;
    void startCourse();
    void clearCourse();
    void courseEnded(const AutopilotReport& r);

    bool playing_ = false;
    float idle_ = 0;
    std::uint64_t startFrame_ = 0;
    int level_ = -1;
    float travel_ = 0;      // pointer travel since the demo started
    float untilNext_ = -1;  // counting down to the next course when >= 0
    bool buildNext_ = false;
    DemoCourse current_;
    std::vector<Handle<GameObject>> hidden_;
    int savedLevel_ = 0;
    bool savedNavigation_ = true;
    static std::size_t nextShowcase_;
};

}  // namespace ts
