/*
 * Runs a small state machine from update(), once a frame. Idle time on the menu's first panel adds
 * up until watchDemo() hides the menu and startCourse() builds a course with an autopilot on its
 * vehicle. The autopilot's report only starts a countdown; when it runs out the course is cleared,
 * and the next is built a frame later. stopDemo() puts back what watchDemo() and startCourse()
 * changed (hidden objects, keyboard navigation, the current level), so a new change in one needs
 * its undoing in the other.
 */
#include "scenes/demo_mode.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "content/vehicles.h"
#include "gameplay/autopilot.h"
#include "menu/menu_manager.h"
#include "platform/engine/log.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"

namespace ts {

std::size_t DemoMode::nextShowcase_ = 0;

std::span<const Operation> DemoMode::operations() const {
    static const Operation ops[] = {TS_OP(DemoMode, watchDemo), TS_OP(DemoMode, stopDemo)};
    return ops;
}

// Pointer movement is left out on purpose, since update() weighs it through pointerTravel().
// Sticks and triggers count only beyond the dead zone, so a pad at rest does not end a demo.
bool DemoMode::anyInput() {
    Input* in = Input::current();
    if (in == nullptr) return false;
    if (in->anyKeyDown() || in->touchCount() > 0) return true;
    for (int b = 0; b < 3; ++b)
        if (in->getMouseButton(b) || in->getMouseButtonDown(b)) return true;
    if (in->getAxisRaw("Mouse ScrollWheel") != 0) return true;
    for (PadAxis a : {PadAxis::LeftX, PadAxis::LeftY, PadAxis::RightX, PadAxis::RightY,
                      PadAxis::TriggerLeft, PadAxis::TriggerRight})
        if (std::abs(in->padAxis(a)) > Input::kDeadZone) return true;
    return false;
}

// The mouse axes carry a factor of kPointerAxisPerPixel; dividing by it gives pixels, the unit of
// kPointerTravel.
float DemoMode::pointerTravel() {
    Input* in = Input::current();
    if (in == nullptr) return 0;
    return std::hypot(in->getAxisRaw("Mouse X"), in->getAxisRaw("Mouse Y")) /
           Input::kPointerAxisPerPixel;
}

bool DemoMode::atFirstPanel() const {
    const GameObject* first = firstPanel.get();
    if (first == nullptr || !first->activeInHierarchy()) return false;
    return std::none_of(blockers.begin(), blockers.end(), [](const Handle<GameObject>& b) {
        return b.get() != nullptr && b->activeInHierarchy();
    });
}

void DemoMode::update() {
    const float dt = engine().deltaTime();
    // The press that started the demo is still in this frame's input.
    const bool fresh = engine().frameCount() != startFrame_;
    const bool input = anyInput() && fresh;
    if (playing_) {
        // Adds up over the whole demo and never decays: 25 separate moves of one pixel pass the
        // limit of 24.
        if (fresh) travel_ += pointerTravel();
        if (input || travel_ > kPointerTravel) {
            stopDemo();
            return;
        }
        // The step below zero both ends the countdown and opens the branch that builds. From 1.5
        // with frames of 0.5 s it goes 1.0, 0.5, 0, then -0.5, where the course is cleared; the
        // next frame builds.
        if (untilNext_ >= 0) {
            untilNext_ -= dt;
            if (untilNext_ < 0) {
                clearCourse();
                // Built next frame, once the old course has gone at this frame's end.
                buildNext_ = true;
            }
        } else if (buildNext_) {
            buildNext_ = false;
            startCourse();
        }
        return;
    }
    // Stricter than while playing: here the slightest pointer movement restarts the idle count.
    if (input || pointerTravel() > 0 || !atFirstPanel()) {
        idle_ = 0;
        return;
    }
    idle_ += dt;
    if (idle_ >= kIdleSeconds) watchDemo();
}

void DemoMode::watchDemo() {
    // An empty showcase must stop here, because startCourse() takes a remainder by its size.
    if (playing_ || !buildCourse || showcase.empty()) return;
    playing_ = true;
    startFrame_ = engine().frameCount();
    idle_ = 0;
    travel_ = 0;
    savedLevel_ = MenuManager::currentlevel;
    hidden_.clear();
    for (const Handle<GameObject>& h : hideWhilePlaying)
        if (GameObject* o = h.get(); o != nullptr && o->activeSelf()) {
            o->setActive(false);
            hidden_.push_back(h);
        }
    if (GameObject* o = overlay.get()) o->setActive(true);
    // Arrows and Enter would move the hidden menu's focus; the first key ends the demo instead.
    if (auto* es = engine().service<EventSystem>()) {
        savedNavigation_ = es->keyboardNavigation;
        es->keyboardNavigation = false;
    }
    log::info("Demo: started");
    startCourse();
}

void DemoMode::startCourse() {
    // The turn advances even when the course then fails, so a bad level is not retried at once.
    // With the default six entries the seventh start plays level index 3 again.
    level_ = showcase[nextShowcase_++ % showcase.size()];
    const int vehicle = std::clamp(prefs().getInt(keys::kCurrentVehicle), 0, kVehicleCount - 1);
    // The level's props read the number of the level being played.
    MenuManager::currentlevel = level_ + 1;
    current_ = buildCourse(engine(), level_, vehicle);
    if (Label* l = caption.get())
        l->text = current_.course && !current_.course->name.empty()
                      ? fmt::format("LEVEL {}  \xC2\xB7  {}", level_ + 1, current_.course->name)
                      : fmt::format("LEVEL {}", level_ + 1);
    GameObject* car = current_.vehicle.get();
    if (car == nullptr || !current_.course) {
        log::warning("Demo: level {} cannot be shown", level_ + 1);
        // A failed build uses the same countdown, so clearCourse() still removes whatever objects
        // were made.
        untilNext_ = kAfterFailSeconds;
        return;
    }
    Autopilot& ap = car->addComponent<Autopilot>();
    ap.course = *current_.course;
    ap.levelNo = level_;
    ap.vehicle = vehicle;
    ap.timeLimit = kCourseTimeLimit;
    Handle<DemoMode> self(this);
    ap.onEnd = [self](const AutopilotReport& r) {
        if (DemoMode* d = self.get()) d->courseEnded(r);
    };
    untilNext_ = -1;
}

void DemoMode::courseEnded(const AutopilotReport& r) {
    // A report that arrives after stopDemo() must not start a countdown.
    if (!playing_) return;
    log::info("Demo: {}", formatReport(r));
    untilNext_ =
        r.outcome == AutopilotOutcome::Complete ? kAfterCompleteSeconds : kAfterFailSeconds;
}

void DemoMode::clearCourse() {
    for (const Handle<GameObject>& h : current_.objects)
        if (GameObject* o = h.get()) engine().destroy(*o);
    // The celebration's dancer is made at the bay, outside the course.
    for (const auto& o : engine().objects())
        if (!o->destroyed() && o->parent() == nullptr && o->name() == "Dancer")
            engine().destroy(*o);
    current_ = {};
}

void DemoMode::stopDemo() {
    if (!playing_) return;
    clearCourse();
    playing_ = false;
    untilNext_ = -1;
    // Left set, this would make the next demo build a second course on top of the one watchDemo()
    // had just started.
    buildNext_ = false;
    level_ = -1;
    idle_ = 0;
    for (const Handle<GameObject>& h : hidden_)
        if (GameObject* o = h.get()) o->setActive(true);
    hidden_.clear();
    if (GameObject* o = overlay.get()) o->setActive(false);
    if (auto* es = engine().service<EventSystem>()) es->keyboardNavigation = savedNavigation_;
    MenuManager::currentlevel = savedLevel_;
    log::info("Demo: ended");
}

}  // namespace ts
