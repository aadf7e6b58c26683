#pragma once
// The garage's paint: a swatch bar and its back bar, the chosen paint saved per car, and the
// car on display recoloured at once. The level scene paints the driven car from the same keys
// with a palette in the same order.

#include <array>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace ts {

class CarSpecs : public Component {
  public:
    TS_COMPONENT(CarSpecs)
    static Handle<CarSpecs> instance;
    static constexpr int kCars = 4;

    // The garage's cars 1 to 4; a car counts as displayed when its own active flag is set.
    std::array<Handle<GameObject>, kCars> cars;
    Handle<MeshRenderer> cars1Material, cars2Material, cars3Material, cars4Material;
    // The palette: each swatch carries an Image whose colour is the paint.
    std::vector<Handle<GameObject>> car1Color;
    Handle<GameObject> colorBar;
    Handle<GameObject> backBar;

    void start() override;
    std::span<const Operation> operations() const override;

    void Color();
    void Tattoo();
    void DisableBars();
    void colorSelect(int colorNumber);
};

}  // namespace ts
