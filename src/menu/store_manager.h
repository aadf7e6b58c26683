#pragma once
// The vehicle store: one vehicle on show at a time, a coin price for each one not owned, buy
// and play buttons, and for each vehicle three body versions to pick from. It writes the keys
// through which the level scene picks the vehicle and its body ("currentVehicle",
// "car1_body" to "car5_body"), and shares only the coin balance with the garage.

#include <span>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class Store_Manager : public Component {
  public:
    TS_COMPONENT(Store_Manager)
    static Handle<Store_Manager> instance;
    static constexpr double kFirstRefresh = 0.1;
    static constexpr double kNoCashSeconds = 2.0;

    std::vector<Handle<GameObject>> vehicle;
    std::vector<int> vPrice;
    int currentVehicle = 0;
    Handle<GameObject> playButton, buyButton, previousButton, nextButton;
    Handle<Label> total_Coins;
    Handle<Label> vehiclePrice;
    Handle<GameObject> PriceImage;
    Handle<GameObject> notEnoughCash;
    // Version n of a vehicle is entry n - 1 of its array.
    std::vector<Handle<GameObject>> body_color, body_color1, body_color2, body_color3, body_color4,
        body_color5, body_color6;
    std::vector<Handle<GameObject>> color_strip;

    void start() override;
    std::span<const Operation> operations() const override;

    void NextVehicle();
    void PreviousVehicle();
    void BuyVehicle();
    void PlayLevel();
    void SwitchVehicle();
    void ShowTotalCoins();
    void setFalseNoCashimg();

    void change_color1();
    void change_color2();
    void change_color3();
    void change1_color1();
    void change1_color2();
    void change1_color3();
    void change2_color1();
    void change2_color2();
    void change2_color3();
    void change3_color1();
    void change3_color2();
    void change3_color3();
    void change4_color1();
    void change4_color2();
    void change4_color3();
    void change5_color1();
    void change5_color2();
    void change5_color3();
    void change6_color1();
    void change6_color2();
    void change6_color3();

    int vehicleCount() const { return totalVehicles; }

  private:
    void ShowPriceCoins(bool status);
    void showStrip(int index, bool on);
    int price(int index) const;
    // Shows body version `entry` (0..2) of `vehicleIndex` and hides the other two; vehicles 0
    // to 4 remember it for the level scene.
    void paint(int vehicleIndex, int entry);
    std::vector<Handle<GameObject>>& bodies(int vehicleIndex);
    // Vehicles 0 to 4 show the body version saved for the level scene, so the store shows the
    // car the player will drive.
    void showSavedBodies();

    int totalVehicles = 0;
};

}  // namespace ts
