/*
 * Turns the on-screen controls into one steering, throttle and brake input. Each frame the
 * dashboard shows the controls of the chosen scheme, updates the latched pedals, publishes the
 * input in DrivingSettings and refreshes the gear and speed texts from a vehicle. The wheel and
 * joystick keep their own state from pointer events, and both the dashboard and their graphics
 * read it. buildDashboard creates the objects and fills the handles that the rest relies on.
 */
#include "platform/driving/dashboard.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/input/input.h"

namespace ts {

namespace {
// Up on screen rotated clockwise by `deg` (screen y grows down).
Vec2 dirOf(float deg) {
    // 0 gives (0, -1), straight up, and 90 gives (1, 0), to the right.
    float a = deg * math::kDeg2Rad;
    return {std::sin(a), -std::cos(a)};
}
}  // namespace

// ---------------------------------------------------------------- steering wheel

float SteeringWheel::pointerAngle(Vec2 canvasPos) const {
    auto* r = gameObject().getComponent<RectTransform>();
    Vec2 c = r != nullptr ? r->rect().center() : Vec2(0);
    Vec2 d = canvasPos - c;
    return std::atan2(d.x, -d.y) * math::kRad2Deg;  // 0 straight up, clockwise positive
}

void SteeringWheel::pointerDown(Vec2 canvasPos) {
    held_ = true;
    // Only notes where the pointer took hold, so the wheel does not jump to it.
    grab_ = pointerAngle(canvasPos);
}

void SteeringWheel::beginDrag(Vec2 canvasPos) {
    held_ = true;
    // The reference is taken afresh, so movement between press and drag does not turn the wheel.
    grab_ = pointerAngle(canvasPos);
}

void SteeringWheel::drag(Vec2 canvasPos, Vec2) {
    if (!held_) return;
    float now = pointerAngle(canvasPos);
    // The shortest way round from the last reading, so the wheel turns past ±180 smoothly.
    angle_ = std::clamp(angle_ + math::deltaAngle(grab_, now), -maxAngle, maxAngle);
    // The reference moves on with each event, so a drag adds up small steps: from 170 to -170 adds
    // 20, not -340. It follows even when the angle is at its limit, so turning back takes effect
    // at once.
    grab_ = now;
}

void SteeringWheel::update() {
    if (held_ || angle_ == 0) return;
    // Unscaled time: the wheel springs back under the pause's slow motion as well.
    float step = returnSpeed * engine().unscaledDeltaTime();
    // The last step lands exactly on 0 instead of swinging past it: with a step of 3, an angle of
    // 5 goes to 2 and then 0. The test above then ends the work.
    angle_ = std::abs(angle_) <= step ? 0.0f : angle_ - std::copysign(step, angle_);
}

void SteeringWheel::onDisable() {
    // Released and centred at once, so the wheel does not come back turned or still held.
    held_ = false;
    angle_ = 0;
}

void SteeringWheelGraphic::draw(UiPainter& p, const Rect& r, const Color& tint) const {
    auto* wheel = gameObject().getComponent<SteeringWheel>();
    const float turn = wheel != nullptr ? wheel->angle() : 0.0f;
    const Vec2 c = r.center();
    const float radius = std::min(r.w, r.h) * 0.5f;
    auto mul = [&](Color k) {
        return Color{k.r * tint.r, k.g * tint.g, k.b * tint.b, k.a * tint.a};
    };
    const Color rim = mul(rimColor);
    p.circle(c + Vec2(0, radius * 0.04f), radius, mul(style::kShadow));
    p.ring(c, radius * 0.86f, radius * 0.2f, rim);
    // At rest the spokes point right, down and left, and the mark sits at the open top. The same
    // turn goes into all of them, so they move as one piece.
    for (float base : {90.0f, 180.0f, 270.0f})
        p.capsule(c, c + dirOf(base + turn) * radius * 0.78f, radius * 0.16f, rim);
    p.circle(c, radius * 0.24f, mul(style::kInkSoft));
    p.circle(c + dirOf(turn) * radius * 0.86f, radius * 0.09f, mul(style::kCoin));  // top mark
}

// ---------------------------------------------------------------- joystick

void Joystick::moveTo(Vec2 canvasPos) {
    auto* r = gameObject().getComponent<RectTransform>();
    if (r == nullptr) return;
    Rect rc = r->rect();
    // Measured in units of half the shorter side, so 1 is the rim: on a 360 by 360 stick, 90 to
    // the right gives 0.5.
    Vec2 d = (canvasPos - rc.center()) / (std::min(rc.w, rc.h) * 0.5f);
    // Past the rim only the direction counts. The test also keeps a zero vector at the centre from
    // being normalized.
    if (glm::length(d) > 1) d = glm::normalize(d);
    // Screen y grows down, so it is flipped to make a push upwards positive, which input() reads
    // as throttle.
    value_ = {d.x, -d.y};
}

void JoystickGraphic::draw(UiPainter& p, const Rect& r, const Color& tint) const {
    auto* stick = gameObject().getComponent<Joystick>();
    Vec2 v = stick != nullptr ? stick->value() : Vec2(0);
    const Vec2 c = r.center();
    const float radius = std::min(r.w, r.h) * 0.5f;
    Color base = style::kInk;
    // Only the tint's alpha is used, so the joystick fades with it but keeps its own colours.
    base.a = 0.35f * tint.a;
    p.circle(c, radius, base);
    Color knob = style::kPaper;
    knob.a = tint.a;
    // Flips y back to screen direction. The knob travels 0.55 of the radius and has a radius of
    // 0.42, so it stays inside the base.
    p.circle(c + Vec2(v.x, -v.y) * radius * 0.55f, radius * 0.42f, knob);
}

// ---------------------------------------------------------------- dashboard

VehicleInput Dashboard::input() const {
    VehicleInput in;
    const DrivingSettings& ds = DrivingSettings::instance();
    // A button must also be active, so one in a hidden group gives no input.
    auto held = [](const Handle<Button>& b) { return b && b->isActiveAndEnabled() && b->isHeld(); };
    switch (ds.mobileController()) {
        case MobileController::TouchScreen:
            // Both arrows held together cancel out to 0.
            in.steer = (held(rightArrow) ? 1.0f : 0.0f) - (held(leftArrow) ? 1.0f : 0.0f);
            break;
        case MobileController::Gyro:
            if (Input* keys = engine().service<Input>(); keys != nullptr && keys->tiltSensor()) {
                in.steer = keys->tilt();
            } else if (keys != nullptr) {
                // No sensor (a desktop in a test): the pointer's offset from the centre.
                float half = keys->screenSize().x * 0.5f;
                if (half > 0) {
                    // Full steering comes at half * tiltRange from the centre: for a width of 1000
                    // and a tiltRange of 0.5, an offset of 125 gives 0.5.
                    float off = (keys->mousePosition().x - half) / (half * tiltRange);
                    in.steer = std::clamp(off, -1.0f, 1.0f);
                }
            }
            break;
        case MobileController::SteeringWheel:
            if (SteeringWheel* w = mySteer.get()) in.steer = std::clamp(w->input(), -1.0f, 1.0f);
            break;
        case MobileController::Joystick:
            if (Joystick* j = joystick.get()) {
                Vec2 v = j->value();
                in.steer = v.x;
                // One axis serves both pedals: 0.6 gives throttle 0.6 and brake 0, and -0.6 the
                // reverse.
                in.throttle = std::max(0.0f, v.y);
                in.brake = std::max(0.0f, -v.y);
            }
            // Returns before the pedal code, which would overwrite the stick's throttle and brake.
            return in;
    }
    const Input* keys = engine().service<Input>();
    // In this mode a pedal acts by its latch, set by a press in latchPedals(), and not by being
    // held.
    if (keys != nullptr && keys->holdFree()) {
        in.throttle = gasLatched_ ? 1.0f : 0.0f;
        in.brake = brakeLatched_ ? 1.0f : 0.0f;
    } else {
        in.throttle = held(gasPedal) ? 1.0f : 0.0f;
        in.brake = held(brakePedal) ? 1.0f : 0.0f;
    }
    return in;
}

void Dashboard::showScheme(MobileController scheme) {
    auto show = [](const Handle<GameObject>& g, bool on) {
        // Called each frame, so setActive runs only when the state really changes.
        if (GameObject* o = g.get(); o != nullptr && o->activeSelf() != on) o->setActive(on);
    };
    show(arrowGroup, scheme == MobileController::TouchScreen);
    show(steeringGroup, scheme == MobileController::SteeringWheel);
    show(joystickGroup, scheme == MobileController::Joystick);
    show(pedalGroup, scheme != MobileController::Joystick);
}

// Toggles a latch on the frame a press begins, by comparing with the previous frame; without that
// a held pedal would flip every frame. Latching one pedal releases the other, so both are never
// latched. If both presses begin together, gas wins.
void Dashboard::latchPedals() {
    auto held = [](const Handle<Button>& b) { return b && b->isActiveAndEnabled() && b->isHeld(); };
    const bool gas = held(gasPedal), brake = held(brakePedal);
    const Input* keys = engine().service<Input>();
    if (keys == nullptr || !keys->holdFree() ||
        DrivingSettings::instance().mobileController() == MobileController::Joystick) {
        // Leaving the mode or switching to the joystick drops the latches, so none returns later.
        gasLatched_ = brakeLatched_ = false;
    } else if (gas && !gasWas_) {
        gasLatched_ = !gasLatched_;
        brakeLatched_ = false;
    } else if (brake && !brakeWas_) {
        brakeLatched_ = !brakeLatched_;
        gasLatched_ = false;
    }
    // Updated in every branch, so a pedal already down when the mode starts does not count as a
    // new press.
    gasWas_ = gas;
    brakeWas_ = brake;
    auto ring = [](const Handle<Button>& b, bool on) {
        if (Button* x = b.get())
            if (Image* img = x->gameObject().getComponent<Image>()) {
                img->borderWidth = on ? 10.0f : 0.0f;
                img->borderColor = style::kCoin;
            }
    };
    ring(gasPedal, gasLatched_);
    ring(brakePedal, brakeLatched_);
}

void Dashboard::update() {
    DrivingSettings& ds = DrivingSettings::instance();
    showScheme(ds.mobileController());
    // Must come before input(), which reads the latches set here.
    latchPedals();
    ds.dashboardInput = input();
    VehicleController* v = vehicle_.get();
    // Looks for a vehicle again once the known one is gone or disabled. If none is found, the
    // texts keep their last values.
    if (v == nullptr || !v->isActiveAndEnabled()) {
        v = VehicleController::first(engine());
        vehicle_ = v;
    }
    if (v != nullptr) {
        if (Label* g = gearText.get()) g->text = std::string(1, v->gear());
        if (Label* s = speedText.get())
            s->text =
                fmt::format("{} km/h", static_cast<int>(std::lround(std::abs(v->speedKmh()))));
    }
}

void Dashboard::onEnable() {
    if (EventSystem* es = engine().service<EventSystem>()) {
        // Remembered so that onDisable can put back the setting it found.
        navigationWas_ = es->keyboardNavigation;
        es->keyboardNavigation = false;
    }
}

void Dashboard::onDisable() {
    // update() no longer replaces the published input once disabled, so the last throttle would
    // otherwise remain in the settings.
    DrivingSettings::instance().dashboardInput = {};
    // Hidden (paused, finished): a kept pedal does not drive on when it comes back.
    gasLatched_ = brakeLatched_ = gasWas_ = brakeWas_ = false;
    if (EventSystem* es = engine().service<EventSystem>()) es->keyboardNavigation = navigationWas_;
}

GameObject& buildDashboard(GameObject& parent) {
    using namespace ui;
    GameObject& root = element(parent, "rccDashboard");
    rt(root).stretch();
    auto& dash = root.addComponent<Dashboard>();

    GameObject& pedals = element(root, "pedals");
    rt(pedals).stretch();
    // Builds the image first and then adds the button to the same object, where latchPedals()
    // later finds the image to draw its ring.
    auto pedal = [&](const char* name, Icon icon, Vec2 pos, Vec2 size, Color color) -> Button& {
        GameObject& o =
            image(pedals, name, kBottomRight, pos, size, color, style::kRadiusMedium, icon);
        auto* img = o.getComponent<Image>();
        img->shadow = true;
        img->gloss = true;
        img->iconColor = style::kPaper;
        img->iconSize = 0.6f;
        return o.addComponent<Button>();
    };
    dash.brakePedal =
        pedal("brakePedal", Icon::BrakePedal, {-300, -48}, {190, 230}, style::kDanger);
    dash.gasPedal = pedal("gasPedal", Icon::GasPedal, {-60, -48}, {190, 290}, style::kGo);

    GameObject& arrows = element(root, "arrows");
    rt(arrows).stretch();
    dash.leftArrow = *iconButton(arrows, "leftArrow", Icon::ArrowLeft, kBottomLeft, {60, -60}, 210,
                                 style::kPrimary)
                          .getComponent<Button>();
    dash.rightArrow = *iconButton(arrows, "rightArrow", Icon::ArrowRight, kBottomLeft, {310, -60},
                                  210, style::kPrimary)
                           .getComponent<Button>();

    GameObject& steering = element(root, "steering");
    rt(steering).stretch();
    GameObject& wheel = element(steering, "mySteer");
    rt(wheel).place(kBottomLeft, {50, -40}, {400, 400});
    dash.mySteer = wheel.addComponent<SteeringWheel>();
    wheel.addComponent<SteeringWheelGraphic>();

    GameObject& stickGroup = element(root, "stick");
    rt(stickGroup).stretch();
    GameObject& stick = element(stickGroup, "joystick");
    rt(stick).place(kBottomLeft, {70, -70}, {360, 360});
    dash.joystick = stick.addComponent<Joystick>();
    stick.addComponent<JoystickGraphic>();

    GameObject& gauge =
        image(root, "gauge", kBottom, {0, -40}, {300, 150}, style::kDim, style::kRadiusLarge);
    // The gauge only displays, so it should not catch pointer events.
    gauge.getComponent<Image>()->raycastTarget = false;
    GameObject& gear =
        label(gauge, "gearText", "D", kLeft, {30, 0}, {90, 110}, style::kHeading, style::kCoin);
    gear.getComponent<Label>()->bold = true;
    GameObject& speed = label(gauge, "speedText", "0 km/h", kRight, {-24, 0}, {170, 80},
                              style::kBody, style::kPaper, TextAlign::Right);
    dash.gearText = *gear.getComponent<Label>();
    dash.speedText = *speed.getComponent<Label>();

    // showScheme() switches whole groups, so each set of controls has its own parent. The gauge
    // hangs directly on the root and stays visible in every scheme.
    dash.pedalGroup = pedals;
    dash.arrowGroup = arrows;
    dash.steeringGroup = steering;
    dash.joystickGroup = stickGroup;
    return root;
}

}  // namespace ts
