#pragma once
// Tilt steering is offered only where there is a tilt sensor: on a device without one the Tilt
// buttons of the menu's settings panel and of the pause panel stay in place but cannot be
// chosen, and their caption says why. The touchControls option's choices drop Tilt the same
// way (setup_input), and a stored Tilt falls back to the arrows there with one line.

#include "platform/engine/handle.h"
#include "platform/engine/object.h"

namespace ts {

class Label;

class TiltOffer : public Component {
  public:
    TS_COMPONENT(TiltOffer)
    Handle<Label> caption;  // the text under or on the button
    const char* withSensor = "Tilt";
    const char* withoutSensor = "No tilt sensor";

    void start() override { update(); }
    void update() override;
};

// Puts the offer on `button` (a Tilt button); `caption` is its text.
void offerTiltOnlyWithASensor(GameObject& button, Label* caption, const char* withSensor,
                              const char* withoutSensor);

}  // namespace ts
