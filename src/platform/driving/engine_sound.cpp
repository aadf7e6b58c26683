/*
 * Sorts a vehicle by weight into one of three sound classes and mixes its engine, beeper and tyre
 * sounds frame by frame. setUp creates or reuses a child source for each sound and keeps handles
 * to them, so it has to run before follow has layers to drive. follow reads the controller's
 * pitch, volume, speed, gear and last input, and derives two shares, drive and revs, that set the
 * engine levels. The squeal carries smoothed state between frames in slip_ and squealLevel_.
 */
#include "platform/driving/engine_sound.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio.h"
#include "platform/driving/driving.h"
#include "platform/physics/physics.h"

namespace ts {

VehicleSoundClass soundClassOf(const VehicleSpecs& specs) {
    if (specs.mass >= 8000) return VehicleSoundClass::Bus;
    if (specs.mass >= 2500) return VehicleSoundClass::Van;
    return VehicleSoundClass::Small;
}

// The enum value indexes kClass, so both must keep the same order; Van with "rev" gives
// "engine_van_rev".
std::string engineClipName(VehicleSoundClass c, const char* layer) {
    static const char* const kClass[] = {"small", "van", "bus"};
    return std::string("engine_") + kClass[static_cast<int>(c)] + "_" + layer;
}

AudioSource& EngineSound::layer(const char* name, const std::string& clip) {
    GameObject* o = gameObject().findChild(name);
    if (o == nullptr) o = &engine().create(name, &gameObject());
    AudioSource* a = o->getComponent<AudioSource>();
    if (a == nullptr) a = &o->addComponent<AudioSource>();
    a->clip = clips::get(clip);
    a->loop = true;
    // Silent until follow sets a level.
    a->volume = 0;
    return *a;
}

void EngineSound::setUp(VehicleSoundClass c) {
    if (made_) return;
    made_ = true;
    class_ = c;
    AudioSource& load = layer("engineLoad", engineClipName(c, "load"));
    AudioSource& rev = layer("engineRev", engineClipName(c, "rev"));
    load.playOnAwake = rev.playOnAwake = true;
    load_ = load;
    rev_ = rev;
    // For a Small vehicle beeper_ stays empty and follow skips it.
    if (c != VehicleSoundClass::Small) beeper_ = layer("reverseBeeper", "beeper");
    squeal_ = layer("tyreSqueal", "squeal");
}

void EngineSound::follow(const VehicleController& v, AudioSource& idle, float scale) {
    const float pitch = v.enginePitch();
    // The controller's volume is 0.3 coasting up to 0.8 at full drive.
    const float drive = std::clamp((v.engineVolume() - 0.3f) / 0.5f, 0.0f, 1.0f);
    // Spans the controller's pitch range: 0.8 gives 0, and the highest, 0.8 + 1.2 + 0.15 = 2.15,
    // gives 1.
    const float revs = std::clamp((pitch - 0.8f) / 1.35f, 0.0f, 1.0f);
    scale = std::clamp(scale, 0.0f, 1.0f);
    idle.pitch = pitch;
    idle.volume = std::clamp(scale * (0.5f + 0.3f * drive), 0.0f, 1.0f);
    if (AudioSource* a = load_.get()) {
        a->pitch = pitch;
        a->volume = std::clamp(scale * drive * (0.4f + 0.5f * revs), 0.0f, 1.0f);
    }
    if (AudioSource* a = rev_.get()) {
        a->pitch = pitch * 0.5f;  // the clip fires twice as fast
        a->volume = std::clamp(scale * revs * revs * (0.35f + 0.5f * drive), 0.0f, 1.0f);
    }
    const float kmh = std::abs(v.speedKmh());
    if (AudioSource* a = beeper_.get()) {
        const bool on = v.reversing() && v.valid();
        if (on && !a->isPlaying()) a->play();
        if (!on && a->isPlaying()) a->stop();
        a->volume = 0.5f;
    }
    if (AudioSource* a = squeal_.get()) {
        const VehicleInput& in = v.lastInput();
        // In reverse (without the gear toggle) the gas pedal is the brake.
        const bool swapped = v.reversing() && !DrivingSettings::instance().reverseToggle();
        const float pedal = swapped ? in.throttle : in.brake;
        const bool braking = pedal > 0.7f;
        float want = 0;
        // Starts at 0.4 just above 12 km/h and is full from 24, as 12 / 20 + 0.4 = 1.
        if (braking && kmh > 12) want = std::min(1.0f, (kmh - 12) / 20 + 0.4f);
        if (in.handbrake && kmh > 6) want = std::max(want, std::min(1.0f, (kmh - 6) / 15 + 0.4f));
        // Sliding sideways: the body moving across its own heading.
        const float dt = engine().deltaTime();
        if (const Rigidbody* body = v.gameObject().getComponent<Rigidbody>(); body && dt > 0) {
            const float across = std::abs(glm::dot(body->velocity(), v.transform().right()));
            // Smoothing by elapsed time with a 50 ms time constant, so the frame rate hardly
            // changes the result.
            slip_ += (across - slip_) * (1 - std::exp(-dt / 0.05f));
            if (slip_ > kSlipSquealSpeed)
                want = std::max(want, std::min(1.0f, (slip_ - kSlipSquealSpeed) / 4 + 0.4f));
        }
        // Rises at once, dies away over a few tenths.
        const float tau = want > squealLevel_ ? 0.03f : 0.25f;
        squealLevel_ += (want - squealLevel_) * (1 - std::exp(-dt / tau));
        // The level fades toward 0 without a clear end, so 0.02 decides when the source starts and
        // stops.
        if (squealLevel_ > 0.02f && !a->isPlaying()) a->play();
        if (squealLevel_ <= 0.02f && a->isPlaying()) a->stop();
        a->volume = std::clamp(squealLevel_ * 0.7f, 0.0f, 1.0f);
        a->pitch = 0.9f + 0.2f * std::min(1.0f, kmh / 40);
    }
}

}  // namespace ts
