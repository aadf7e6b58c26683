#pragma once
// Ads as layout. An AdFreeArea is a UI element, a direct child of its canvas, that follows the
// room the ads leave: every frame it asks the ad layer what it has on screen, takes the
// largest free rectangle of the window and fills it, so that everything a scene puts under it
// (HUD, driving controls, panels, menu buttons, pop-ups) stays out from under the ads and gets
// the room back as soon as an ad is hidden or destroyed. When that rectangle is smaller than
// the content's design size the whole canvas is drawn smaller (Canvas::setContentScale), so that
// the content fits whole instead of being cut. The player's UI size is not undone: at 150% the
// content has two thirds of the canvas units it has at 100%, and fits itself into them. While a
// full-screen ad is up the layout stays as it was: the game behind the ad cannot be reached anyway.

#include <vector>

#include "platform/ads/ads.h"
#include "platform/ui/ui.h"

namespace ts::ads {

// The free rectangle of a screen of `screen` pixels that fits content of `design` units
// best (the largest scale min(w / design.x, h / design.y), then the largest area) and meets
// none of `covered`. Everything is in pixels; the whole screen when nothing is covered.
Rect freeRoom(Vec2 screen, const std::vector<Rect>& covered, Vec2 design);

class AdFreeArea : public Component {
  public:
    TS_COMPONENT(AdFreeArea)
    // What the content needs, in canvas units: the reference canvas.
    Vec2 designSize{Canvas::kReferenceWidth, Canvas::kReferenceHeight};

    void start() override { apply(); }
    // Before the layouts under it read their room (a UI size changed since the last frame),
    // and after the scene moved the ads.
    void update() override { apply(); }
    void lateUpdate() override { apply(); }
    void apply();
    // The room in screen pixels, as of the last apply.
    const Rect& room() const { return room_; }

  private:
    Rect room_;
    // What the last layout was made from: the same again leaves everything as it is.
    struct Inputs {
        Vec2 screen{-1, -1};
        float scale = 0;
        Vec2 design{0, 0};
        std::vector<Rect> covered;
        bool operator==(const Inputs&) const = default;
    } last_;
};

// A full-size element named "AdFreeArea" under `canvas`, with the component.
GameObject& adFreeArea(GameObject& canvas);

}  // namespace ts::ads
