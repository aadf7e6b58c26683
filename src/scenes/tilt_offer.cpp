/*
 * Sets a button's state and caption every frame from whether the input service reports a tilt
 * sensor; no service counts as no sensor.
 */
#include "scenes/tilt_offer.h"

#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace ts {

void TiltOffer::update() {
    const Input* in = engine().service<Input>();
    const bool sensor = in != nullptr && in->tiltSensor();
    if (Button* b = gameObject().getComponent<Button>()) b->interactable = sensor;
    if (Label* l = caption.get()) l->text = sensor ? withSensor : withoutSensor;
}

void offerTiltOnlyWithASensor(GameObject& button, Label* caption, const char* withSensor,
                              const char* withoutSensor) {
    TiltOffer& o = button.addComponent<TiltOffer>();
    if (caption != nullptr) o.caption = *caption;
    // Kept as pointers, not copied: pass string literals or text that outlives the button.
    o.withSensor = withSensor;
    o.withoutSensor = withoutSensor;
}

}  // namespace ts
