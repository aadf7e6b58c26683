#pragma once
// A vehicle's sounds beyond its idle loop: the engine's load and rev layers, the reversing
// beeper (vans and buses) and tyre squeal on hard braking, the handbrake and sliding sideways
// (the body moving across its heading faster than kSlipSquealSpeed). The vehicle
// controller adds it to its "engineSound" child and feeds it every frame; each sound plays on
// a child object of its own, so hiding the vehicle silences them all.

#include <string>

#include "platform/engine/object.h"

namespace ts {

class AudioSource;
class VehicleController;
struct VehicleSpecs;

enum class VehicleSoundClass { Small = 0, Van = 1, Bus = 2 };

// By weight: buses from 8 t, vans from 2.5 t, every lighter vehicle sounds like a car.
VehicleSoundClass soundClassOf(const VehicleSpecs& specs);
// "engine_small_idle" and the like; layer is "idle", "load" or "rev".
std::string engineClipName(VehicleSoundClass c, const char* layer);

class EngineSound : public Component {
  public:
    TS_COMPONENT(EngineSound)

    // Makes the layers' sources once (the idle one is the controller's own source).
    void setUp(VehicleSoundClass c);
    // One frame: the controller's engine pitch and drive, speed, pedals and gear.
    void follow(const VehicleController& v, AudioSource& idle, float scale);

    VehicleSoundClass soundClass() const { return class_; }
    AudioSource* load() const { return load_.get(); }
    AudioSource* rev() const { return rev_.get(); }
    AudioSource* beeper() const { return beeper_.get(); }
    AudioSource* squeal() const { return squeal_.get(); }
    // How hard the tyres are working, 0..1: what the squeal follows (tyre marks and smoke too).
    float skid() const { return squealLevel_; }
    // Sideways speed, m/s (smoothed).
    float slip() const { return slip_; }
    static constexpr float kSlipSquealSpeed = 2.0f;

  private:
    AudioSource& layer(const char* name, const std::string& clip);
    VehicleSoundClass class_ = VehicleSoundClass::Small;
    bool made_ = false;
    Handle<AudioSource> load_, rev_, beeper_, squeal_;
    float squealLevel_ = 0;
    float slip_ = 0;
};

}  // namespace ts
