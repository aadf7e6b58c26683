/*
 * Runs the vehicle store screen around one index, currentVehicle, which the arrow buttons move and
 * SwitchVehicle turns into what is on screen. Ownership, coins and body choices are kept in the
 * preference store and read back from there, so a method that changes them writes first and
 * redraws afterwards. start() must run before the rest, since it takes the vehicle count that
 * browsing and redrawing rely on. The many colour operations all end in paint(), which swaps the
 * body objects of one vehicle and, for those with a key, records the choice.
 */
#include "menu/store_manager.h"

#include "menu/menu_index.h"
#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"
#include "state/keys.h"

namespace ts {

Handle<Store_Manager> Store_Manager::instance;

namespace {

// Vehicles 0 to 4 have a body key for the level scene; 5 and 6 keep their choice only while
// the store is open.
constexpr int kVehiclesWithBodyKey = 5;
// paint() switches this many entries per vehicle, whatever the length of the list it works on.
constexpr int kBodyVersions = 3;

void show(const Handle<GameObject>& h, bool on) {
    if (GameObject* o = h.get()) o->setActive(on);
}

// The bounds-checked way into the object lists: an index off either end gives null, which callers
// treat as nothing to show. The pointer refers into the vector, so it must not be kept across a
// change to the list.
const Handle<GameObject>* at(const std::vector<Handle<GameObject>>& list, int i) {
    if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(i)];
}

}  // namespace

std::span<const Operation> Store_Manager::operations() const {
    using S = Store_Manager;
    // Static because the returned span only refers to the array, which has to outlive the call.
    static const Operation ops[] = {
        TS_OP(S, NextVehicle),       TS_OP(S, PreviousVehicle), TS_OP(S, BuyVehicle),
        TS_OP(S, PlayLevel),         TS_OP(S, SwitchVehicle),   TS_OP(S, ShowTotalCoins),
        TS_OP(S, setFalseNoCashimg), TS_OP(S, change_color1),   TS_OP(S, change_color2),
        TS_OP(S, change_color3),     TS_OP(S, change1_color1),  TS_OP(S, change1_color2),
        TS_OP(S, change1_color3),    TS_OP(S, change2_color1),  TS_OP(S, change2_color2),
        TS_OP(S, change2_color3),    TS_OP(S, change3_color1),  TS_OP(S, change3_color2),
        TS_OP(S, change3_color3),    TS_OP(S, change4_color1),  TS_OP(S, change4_color2),
        TS_OP(S, change4_color3),    TS_OP(S, change5_color1),  TS_OP(S, change5_color2),
        TS_OP(S, change5_color3),    TS_OP(S, change6_color1),  TS_OP(S, change6_color2),
        TS_OP(S, change6_color3),
    };
    return ops;
}

// The vehicle count is set before the delayed refreshes are queued, because SwitchVehicle loops up
// to it. On a first run vehicle 0 is both selected and marked as owned, so the player has
// something to drive. Only the vehicle, buttons, price and coin total wait for kFirstRefresh; the
// colour strip and the saved bodies are set at once.
void Store_Manager::start() {
    instance = this;
    engine().setTimeScale(1.0f);
    totalVehicles = static_cast<int>(vehicle.size());
    PrefStore& p = prefs();
    if (!p.hasKey(keys::kCurrentVehicle)) p.setInt(keys::kCurrentVehicle, 0);
    if (!p.hasKey(keys::purchasedVehicle(0))) p.setInt(keys::purchasedVehicle(0), 1);
    const int saved = p.getInt(keys::kCurrentVehicle);
    currentVehicle = clampMenuIndex("Store vehicle \"currentVehicle\"", saved, vehicle.size());
    // A negative result means no usable entry; 0 keeps the index valid for the key lookups and
    // comparisons that follow.
    if (currentVehicle < 0) currentVehicle = 0;
    invoke("SwitchVehicle", kFirstRefresh);
    invoke("ShowTotalCoins", kFirstRefresh);
    showStrip(currentVehicle, true);
    showSavedBodies();
}

// The index is not checked: it must be 0 to 6, one for each array in the table. A new vehicle with
// body versions needs its array added here.
std::vector<Handle<GameObject>>& Store_Manager::bodies(int vehicleIndex) {
    std::vector<Handle<GameObject>>* const all[] = {&body_color,  &body_color1, &body_color2,
                                                    &body_color3, &body_color4, &body_color5,
                                                    &body_color6};
    return *all[vehicleIndex];
}

void Store_Manager::showSavedBodies() {
    PrefStore& p = prefs();
    for (int v = 0; v < kVehiclesWithBodyKey; ++v) {
        // Keys count from 1 while vehicles count from 0, so vehicle 0 reads carBody(1). A vehicle
        // without a saved key keeps the bodies as the scene left them.
        const std::string key = keys::carBody(v + 1);
        if (!p.hasKey(key)) continue;
        const auto& list = bodies(v);
        const int entry =
            clampMenuIndex("Saved body version \"" + key + "\"", p.getInt(key), list.size());
        if (entry < 0) continue;
        for (int n = 0; n < static_cast<int>(list.size()); ++n)
            show(list[static_cast<std::size_t>(n)], n == entry);
    }
}

void Store_Manager::showStrip(int index, bool on) {
    if (const Handle<GameObject>* s = at(color_strip, index)) show(*s, on);
}

// The index goes through clampMenuIndex, and a negative result from it is turned into a price of 0
// instead of being used as a subscript.
int Store_Manager::price(int index) const {
    const int i = clampMenuIndex("Store price of vehicle", index, vPrice.size());
    return i < 0 ? 0 : vPrice[static_cast<std::size_t>(i)];
}

// Redraws the vehicle, arrows and buy or play button from currentVehicle and the saved ownership.
// It changes neither, so it can be called again whenever one of them has changed. The colour
// strips are not touched here; the arrow methods move those.
void Store_Manager::SwitchVehicle() {
    for (int i = 0; i < totalVehicles; ++i)
        show(vehicle[static_cast<std::size_t>(i)], i == currentVehicle);
    const int i = currentVehicle;
    if (i == 0) {
        show(previousButton, false);
        show(nextButton, true);
    } else {
        show(previousButton, true);
        // With seven vehicles the last index is 6, and 6 < 6 is false, so the next arrow
        // disappears there; at 5 it still shows.
        show(nextButton, i < totalVehicles - 1);
    }
    if (prefs().getInt(keys::purchasedVehicle(i)) == 1) {
        ShowPriceCoins(false);
        show(playButton, true);
        show(buyButton, false);
    } else {
        ShowPriceCoins(true);
        show(playButton, false);
        show(buyButton, true);
    }
}

// The price label decides whether anything happens: without it the price image is left as it was,
// too.
void Store_Manager::ShowPriceCoins(bool status) {
    Label* label = vehiclePrice.get();
    if (label == nullptr) return;
    if (status) {
        label->text = "Price :" + std::to_string(price(currentVehicle));
        show(PriceImage, true);
    } else {
        show(PriceImage, false);
        label->text.clear();
    }
}

void Store_Manager::ShowTotalCoins() {
    if (Label* l = total_Coins.get()) l->text = std::to_string(prefs().getInt(keys::kPlayerCoins));
}

void Store_Manager::setFalseNoCashimg() {
    show(notEnoughCash, false);
}

// The buttons hide at the ends of the list; a press that still arrives there (a script, a
// stale focus) is ignored rather than stepping off the list.
void Store_Manager::NextVehicle() {
    // Comparing before the step keeps currentVehicle below totalVehicles; with no vehicles the
    // test is 1 > 0 in effect, and the index stays at 0.
    if (currentVehicle + 1 >= totalVehicles) return;
    ++currentVehicle;
    SwitchVehicle();
    showStrip(currentVehicle, true);
    showStrip(currentVehicle - 1, false);
}

void Store_Manager::PreviousVehicle() {
    if (currentVehicle <= 0) return;
    if (const Handle<GameObject>* v = at(vehicle, currentVehicle)) show(*v, false);
    // The index moves before SwitchVehicle reads it, so the strip being left is now one above the
    // current index.
    --currentVehicle;
    SwitchVehicle();
    showStrip(currentVehicle + 1, false);
    showStrip(currentVehicle, true);
}

// The balance is checked before anything is written, so a refused purchase leaves the preferences
// untouched. Having exactly the price is enough: 300 coins against a cost of 300 leaves 0.
void Store_Manager::BuyVehicle() {
    PrefStore& p = prefs();
    const int i = currentVehicle;
    const int cost = price(i);
    const int coins = p.getInt(keys::kPlayerCoins);
    if (coins < cost) {
        show(notEnoughCash, true);
        invoke("setFalseNoCashimg", kNoCashSeconds);
        return;
    }
    p.setInt(keys::purchasedVehicle(i), 1);
    p.setInt(keys::kPlayerCoins, coins - cost);
    // A failed save is only logged; the new values were already set, and the screen is still
    // redrawn from them.
    if (!p.flush()) log::error("The store could not save the purchase of vehicle {}", i);
    // Must follow the ownership write, because SwitchVehicle reads that key to replace the buy
    // button with the play button.
    SwitchVehicle();
    ShowTotalCoins();
}

// Browsing alone does not change the saved vehicle; the one on show is stored here, when the
// player chooses to play.
void Store_Manager::PlayLevel() {
    PrefStore& p = prefs();
    p.setInt(keys::kCurrentVehicle, currentVehicle);
    if (!p.flush()) log::error("The store could not save the chosen vehicle {}", currentVehicle);
}

void Store_Manager::paint(int vehicleIndex, int entry) {
    // The saved value is the 0-based entry under a 1-based key: change1_color3 calls paint(1, 2),
    // which stores 2 under carBody(2). Nothing is flushed here.
    if (vehicleIndex < kVehiclesWithBodyKey) prefs().setInt(keys::carBody(vehicleIndex + 1), entry);
    const auto& list = bodies(vehicleIndex);
    // A short list is reported, but the entries it does have are still switched, as at() skips the
    // absent ones.
    if (static_cast<int>(list.size()) < kBodyVersions)
        log::error("Store vehicle {} has {} body versions of {}", vehicleIndex, list.size(),
                   kBodyVersions);
    for (int n = 0; n < kBodyVersions; ++n)
        if (const Handle<GameObject>* b = at(list, n)) show(*b, n == entry);
}

// The digit after "change" is the vehicle index, with none meaning vehicle 0, and the digit after
// "color" is one more than the entry passed to paint().
void Store_Manager::change_color1() {
    paint(0, 0);
}
void Store_Manager::change_color2() {
    paint(0, 1);
}
void Store_Manager::change_color3() {
    paint(0, 2);
}
void Store_Manager::change1_color1() {
    paint(1, 0);
}
void Store_Manager::change1_color2() {
    paint(1, 1);
}
void Store_Manager::change1_color3() {
    paint(1, 2);
}
void Store_Manager::change2_color1() {
    paint(2, 0);
}
void Store_Manager::change2_color2() {
    paint(2, 1);
}
void Store_Manager::change2_color3() {
    paint(2, 2);
}
void Store_Manager::change3_color1() {
    paint(3, 0);
}
void Store_Manager::change3_color2() {
    paint(3, 1);
}
void Store_Manager::change3_color3() {
    paint(3, 2);
}
void Store_Manager::change4_color1() {
    paint(4, 0);
}
void Store_Manager::change4_color2() {
    paint(4, 1);
}
void Store_Manager::change4_color3() {
    paint(4, 2);
}
// From vehicle 5 on, paint() skips the preference write and only switches the objects.
void Store_Manager::change5_color1() {
    paint(5, 0);
}
void Store_Manager::change5_color2() {
    paint(5, 1);
}
void Store_Manager::change5_color3() {
    paint(5, 2);
}
void Store_Manager::change6_color1() {
    paint(6, 0);
}
void Store_Manager::change6_color2() {
    paint(6, 1);
}
void Store_Manager::change6_color3() {
    paint(6, 2);
}

}  // namespace ts
