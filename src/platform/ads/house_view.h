#pragma once
// Draws the house network with the UI toolkit, on a canvas above every scene's: banner slots at
// their places and sizes, and the full-screen ad, whose close, skip and call-to-action buttons
// ("adClose", "adSkip", "adOpen") take the pointer and --script clicks. The full-screen backdrop
// takes every press, so nothing of the game behind it can be touched.

#include <vector>

#include "platform/ads/house.h"
#include "platform/engine/engine.h"

namespace ts {
class Label;
class Image;
}  // namespace ts

namespace ts::ads {

class HouseAdView : public EngineSystem {
  public:
    static constexpr int kSortOrder = 10000;

    HouseAdView(Engine& engine, HouseAdScreen& screen);
    ~HouseAdView() override;

    // Brings the canvas in line with the screen; runs at the end of every frame.
    void sync();
    void endFrame() override { sync(); }

    // The canvas root, for tests and screenshots; null until the first sync.
    GameObject* root() const { return root_.get(); }

  private:
    struct BannerSlot {
        Handle<GameObject> object;
        Handle<Image> back, tile, cta;
        Handle<Label> letter, title, tagline, ctaText;
    };
    struct Full {
        Handle<GameObject> object;
        Handle<Image> back, glow, art;
        Handle<Label> letter, title, tagline, badge, countdown, ctaText;
        Handle<GameObject> close, skip, cta;
        Handle<Image> ctaImage;
    };

    void build();
    BannerSlot makeBanner(int index);
    void fillBanner(BannerSlot& s, const HouseBanner& b, float canvasW, float canvasH);
    void fillFull(const HouseFullScreen& f, float canvasW, float canvasH);

    Engine& engine_;
    HouseAdScreen& screen_;
    Handle<GameObject> root_;
    std::vector<BannerSlot> banners_;
    Full full_;
};

}  // namespace ts::ads
