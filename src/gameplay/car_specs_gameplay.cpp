/*
 * Copies the colour of each active garage car's chosen swatch onto that car's body material,
 * taking the choice from a stored index, once at start and again whenever the colorSelect
 * operation is run.
 */
#include "gameplay/car_specs_gameplay.h"

#include "gameplay/stored_index.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"
#include "state/keys.h"

namespace ts {

Handle<CarSpecsGamePlay> CarSpecsGamePlay::instance;

std::span<const Operation> CarSpecsGamePlay::operations() const {
    static const Operation ops[] = {TS_OP(CarSpecsGamePlay, colorSelect)};
    return ops;
}

void CarSpecsGamePlay::start() {
    instance = this;
    colorSelect();
}

void CarSpecsGamePlay::colorSelect() {
    const Handle<MeshRenderer>* renderers[] = {&cars1Material, &cars2Material, &cars3Material,
                                               &cars4Material};
    for (std::size_t i = 0; i < 4 && i < cars.size(); ++i) {
        GameObject* car = cars[i].get();
        if (car == nullptr || !car->activeInHierarchy()) continue;
        // The loop counts from 0 but the stored keys count from 1, so cars[0] reads carColor(1).
        const std::string key = keys::carColor(static_cast<int>(i) + 1);
        if (car1Color.empty()) continue;
        // The stored index is fitted to the swatch count before it indexes car1Color; the check
        // above rules out an empty list.
        const int v = clampStoredIndex(key, prefs().getInt(key), car1Color.size());
        GameObject* swatch = car1Color[static_cast<std::size_t>(v)].get();
        Image* image = swatch != nullptr ? swatch->getComponent<Image>() : nullptr;
        MeshRenderer* body = renderers[i]->get();
        if (image != nullptr && body != nullptr) body->material().color = image->color;
    }
}

}  // namespace ts
