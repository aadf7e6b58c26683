#pragma once
// The driven vehicle's rear lamps: the tail lamps glow bright while the brakes are on (the
// brake pedal in drive, the gas in reverse, which stops it, or the handbrake), and the white
// reversing lamps light while it is in reverse. Works on the shown body version of any model.

#include "platform/engine/engine.h"

namespace ts {

class VehicleLights : public Component {
  public:
    TS_COMPONENT(VehicleLights)

    void update() override;
    bool braking() const { return braking_; }
    bool reversing() const { return reversing_; }

  private:
    bool braking_ = false, reversing_ = false;
};

}  // namespace ts
