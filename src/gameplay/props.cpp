/*
 * Makes course props react to the vehicle or to passing frames. Trigger and collision handlers
 * filter by tag, then act through handles, mostly looked up in start() and tested for null before
 * use. Delayed steps go through invoke(), using names listed in the class's operations() table.
 * The traffic light and the easing props instead advance their own timers in update().
 */
#include "gameplay/props.h"

#include "cameras/smooth_follow.h"
#include "menu/menu_manager.h"
#include "platform/engine/animator.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace ts {

namespace {

bool isPlayer(const Collider& c) {
    return c.gameObject().compareTag("Player");
}

constexpr int kCameraSetPieceLevel = 21;

}  // namespace

// ------------------------------------------------------------------------ lifter

void lifter::start() {
    liftAnimator = gameObject().getComponentInParent<Animator>();
    // A disabled Animator holds the lift at rest; entering the trigger enables it, and nothing
    // here disables it again.
    if (Animator* a = liftAnimator.get()) a->setEnabled(false);
}

void lifter::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag("Player") && !other.gameObject().compareTag("ForLift"))
        return;
    if (Animator* a = liftAnimator.get()) a->setEnabled(true);
    log::info("Lift");
}

// ------------------------------------------------------------------------ ontrigger

void ontrigger::start() {
    animator = gameObject().getComponent<Animator>();
}

void ontrigger::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    if (Animator* a = animator.get()) a->play(kGateState);
}

// ------------------------------------------------------------------------ animationScript

std::span<const Operation> animationScript::operations() const {
    static const Operation ops[] = {TS_OP(animationScript, animationRun),
                                    TS_OP(animationScript, UnChild),
                                    TS_OP(animationScript, CameraOff)};
    return ops;
}

void animationScript::start() {
    if (GameObject* o = animator.get())
        if (Animator* a = o->getComponent<Animator>()) a->setEnabled(false);
}

void animationScript::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    // A hair of delay: the set piece starts on a following frame, after the physics events.
    invoke("animationRun", 0.00001);
}

void animationScript::animationRun() {
    // The handle names an object, so its Animator is looked up at each run. A lost object and a
    // missing component both end as null and are logged, not dereferenced.
    GameObject* o = animator.get();
    Animator* a = o != nullptr ? o->getComponent<Animator>() : nullptr;
    if (a == nullptr) {
        log::error("Set piece \"{}\" has no animator to run", o != nullptr ? o->name() : name());
        return;
    }
    a->setEnabled(true);
    // Only this level moves the camera, and CameraOff undoes it 5 seconds later. With no follow
    // camera, both calls do nothing.
    if (MenuManager::currentlevel == kCameraSetPieceLevel) {
        if (SmoothFollow* cam = SmoothFollow::_Instance.get()) cam->ChangeCameraPositionTrue();
        invoke("CameraOff", 5);
    }
}

void animationScript::CameraOff() {
    if (SmoothFollow* cam = SmoothFollow::_Instance.get()) cam->ChangeCameraPositionFalse();
}

void animationScript::UnChild() {
    // With no parent, the vehicle stops inheriting its carrier's movement.
    if (GameObject* vehicle = engine().findWithTag("Player")) vehicle->setParent(nullptr, true);
}

// ------------------------------------------------------------------------ BoxColliderOffset

std::span<const Operation> BoxColliderOffset::operations() const {
    static const Operation ops[] = {TS_OP(BoxColliderOffset, ResetPositions)};
    return ops;
}

void BoxColliderOffset::start() {
    GameObject* vehicle = engine().findWithTag("Player");
    // Without a tagged vehicle the handle stays null, and the later raise and reset do nothing.
    boxColliderOffset = vehicle != nullptr ? vehicle->getComponent<BoxCollider>() : nullptr;
}

void BoxColliderOffset::onTriggerEnter(Collider& other) {
    if (isPlayer(other))
        if (BoxCollider* box = boxColliderOffset.get()) box->setCenter(kRaised);
    invoke("ResetPositions", 4);
}

void BoxColliderOffset::ResetPositions() {
    if (BoxCollider* box = boxColliderOffset.get()) box->setCenter(kNormal);
}

// ------------------------------------------------------------------------ forcescript

void forcescript::start() {
    rb = gameObject().getComponent<Rigidbody>();
}

void forcescript::onTriggerEnter(Collider& other) {
    if (!isPlayer(other)) return;
    // Pushes once per entry, along this prop's own forward axis and scaled by thrust.
    if (Rigidbody* body = rb.get())
        body->addForce(transform().forward() * thrust, ForceMode::Force);
}

// ------------------------------------------------------------------------ Move

int Move::peopleindex = 0;
Handle<Move> Move::instance;

void Move::start() {
    // Both statics are shared by all Move objects: each start() zeroes the count again, and
    // instance ends at the one started last.
    peopleindex = 0;
    instance = this;
    Anim = gameObject().getComponent<Animator>();
}

void Move::onCollisionEnter(const Collision& collision) {
    if (collision.gameObject == nullptr) return;
    // Any part of the vehicle counts: the test is on the topmost parent.
    if (!collision.gameObject->root()->compareTag("Player")) return;
    ++peopleindex;
    engine().destroy(gameObject());
    log::info("object destroy");
}

// ------------------------------------------------------------------------ traffic light

Handle<TrafficLightsControl1> TrafficLightsControl1::instance;

void TrafficLightsControl1::start() {
    instance = this;
    redLight = false;
}

void TrafficLightsControl1::update() {
    // Counts down from 15: above 10 is red, 10 to 6.5 yellow, below 6.5 green. At exactly 10 or
    // 6.5 no branch matches, so the lamps keep their last state.
    timer1 -= engine().deltaTime();
    auto lamps = [this](bool g, bool y, bool r) {
        if (GameObject* o = green.get()) o->setActive(g);
        if (GameObject* o = yellow.get()) o->setActive(y);
        if (GameObject* o = red.get()) o->setActive(r);
        // Set with the lamps, so the flag matches them even when a lamp object is missing.
        redLight = r;
    };
    if (timer1 > 10 && timer1 < 15)
        lamps(false, false, true);
    else if (timer1 > 6.5f && timer1 < 10)
        lamps(false, true, false);
    else if (timer1 > 0 && timer1 < 6.5f)
        lamps(true, false, false);
    // Wraps after the lamps are chosen, so green lasts through this frame and red shows once the
    // next frame takes the timer below 15.
    if (timer1 <= 0) timer1 = 15;
}

// ------------------------------------------------------------------------ ColorLerp

void ColorLerp::start() {
    meshRenderer = gameObject().getComponent<MeshRenderer>();
}

void ColorLerp::update() {
    MeshRenderer* r = meshRenderer.get();
    if (r == nullptr || color.empty()) {
        // Checked every frame but logged once, so a missing renderer or empty list doesn't flood
        // the log.
        if (!warned_) log::error("ColorLerp on \"{}\" needs a mesh renderer and colours", name());
        warned_ = true;
        return;
    }
    // Keeps the subscript inside the list, whatever index was set from outside.
    if (colorIndex < 0 || colorIndex >= static_cast<int>(color.size())) colorIndex = 0;
    // The share of the remaining distance covered this frame: rate 1 and a 0.1 s frame give 0.1.
    // The clamp stops a long frame from overshooting the target.
    const float k = math::clamp01(lerpTime * engine().deltaTime());
    Color& c = r->material().color;
    const Color& t = color[static_cast<std::size_t>(colorIndex)];
    c = {c.r + (t.r - c.r) * k, c.g + (t.g - c.g) * k, c.b + (t.b - c.b) * k,
         c.a + (t.a - c.a) * k};
    // Follows the same easing as the colour, so it measures how much of the way is covered. With k
    // at 0.1 it reads 0.1, 0.19, 0.271 and passes 0.9 on the 22nd frame. Easing never quite
    // arrives, hence a threshold below 1.
    time = time + (1 - time) * k;
    if (time > 0.9f) {
        ++colorIndex;
        time = 0;
        if (colorIndex == static_cast<int>(color.size())) colorIndex = 0;
    }
}

// ------------------------------------------------------------------------ Lerping

void Lerping::update() {
    if (!(timeElapsed < lerpDuration)) return;
    // At 1.5 of 3 seconds this gives 5. Time is added afterwards, so the first value is
    // startValue.
    valueToLerp = startValue + (endValue - startValue) * math::clamp01(timeElapsed / lerpDuration);
    log::info("{}", valueToLerp);
    timeElapsed += engine().deltaTime();
}

}  // namespace ts
