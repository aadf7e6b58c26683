#pragma once
// The splash scene's object and the timed loading screen.

#include <string>

#include "platform/engine/engine.h"

namespace ts {

class Slider;
class Label;

// Hands the splash over to "Main Menu" 3 seconds of scaled time after start.
class AAA : public Component {
  public:
    TS_COMPONENT(AAA)
    void start() override;
    void Up();
    std::span<const Operation> operations() const override {
        static const Operation ops[] = {TS_OP(AAA, Up)};
        return ops;
    }
};

// A timed loading screen: counts 5 seconds down and then asks for its scene on every frame
// until the scene has changed.
class Loading : public Component {
  public:
    TS_COMPONENT(Loading)
    std::string LoadingSceneName;
    Handle<GameObject> loadingText;  // held for the scene; no behaviour
    Handle<GameObject> sliderBar;    // the progress bar's object; hidden at creation
    float counter = 0;

    void start() override;
    void update() override;
};

}  // namespace ts
