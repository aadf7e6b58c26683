#pragma once
// Paints the level's garage cars with the colours the player chose in the menu.

#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/render.h"

namespace ts {

class CarSpecsGamePlay : public Component {
  public:
    TS_COMPONENT(CarSpecsGamePlay)
    static Handle<CarSpecsGamePlay> instance;

    // The paint swatches, in the menu's order; each carries an Image whose colour is the paint.
    std::vector<Handle<GameObject>> car1Color;
    std::vector<Handle<GameObject>> cars;  // paintable cars 1 to 4
    Handle<MeshRenderer> cars1Material, cars2Material, cars3Material, cars4Material;

    // Runs after the level controller in the scene, so the chosen car is already active.
    void start() override;
    void colorSelect();
    std::span<const Operation> operations() const override;
};

}  // namespace ts
