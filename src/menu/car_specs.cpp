/*
 * Saves the paint chosen for the displayed car and puts it on that car's material straight away.
 * start publishes the instance, hides both bars and gives cars without a saved paint number 0; the
 * bar commands then switch the two bars, and colorSelect takes the colour from the chosen swatch's
 * own Image.
 */
#include "menu/car_specs.h"

#include "menu/menu_index.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"

namespace ts {

Handle<CarSpecs> CarSpecs::instance;

namespace {

void show(const Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get()) o->setActive(on);
}

}  // namespace

std::span<const Operation> CarSpecs::operations() const {
    static const Operation ops[] = {TS_OP(CarSpecs, Color), TS_OP(CarSpecs, Tattoo),
                                    TS_OP(CarSpecs, DisableBars)};
    return ops;
}

void CarSpecs::start() {
    instance = this;
    show(colorBar, false);
    show(backBar, false);
    PrefStore& p = prefs();
    // Only missing keys are written, so paints chosen earlier survive.
    for (int k = 1; k <= kCars; ++k)
        if (!p.hasKey(keys::carColor(k))) p.setInt(keys::carColor(k), 0);
}

void CarSpecs::Color() {
    show(colorBar, true);
    show(backBar, true);
}

void CarSpecs::Tattoo() {
    show(colorBar, false);
    show(backBar, true);
}

void CarSpecs::DisableBars() {
    show(colorBar, false);
    show(backBar, false);
}

void CarSpecs::colorSelect(int colorNumber) {
    const Handle<MeshRenderer>* renderers[kCars] = {&cars1Material, &cars2Material, &cars3Material,
                                                    &cars4Material};
    PrefStore& p = prefs();
    for (int k = 1; k <= kCars; ++k) {
        GameObject* car = cars[static_cast<std::size_t>(k - 1)].get();
        if (car == nullptr || !car->activeSelf()) continue;
        const std::string key = keys::carColor(k);
        // The number is saved as given and clamped only for the lookup: 9 in a palette of 6 is
        // drawn as swatch 5.
        p.setInt(key, colorNumber);
        const int swatch = clampMenuIndex("Paint swatch", p.getInt(key), car1Color.size());
        // With an empty palette the choice stays saved but the car keeps its colour.
        if (swatch < 0) continue;
        GameObject* s = car1Color[static_cast<std::size_t>(swatch)].get();
        const Image* img = s != nullptr ? s->getComponent<Image>() : nullptr;
        MeshRenderer* r = renderers[k - 1]->get();
        if (img != nullptr && r != nullptr) r->material().color = img->color;
    }
}

}  // namespace ts
