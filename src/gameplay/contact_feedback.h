#pragma once
// What a counted touch looks and sounds like: the screen's edge flashes red, the touch counter
// pulses, the thud is the knock of what was hit, pitched by it (plastic cone, metal car or pole,
// concrete wall, wood), and a red mark fades on the ground where it happened. The small camera
// shake and the rumble come from the handset's vibrate signal, which the touch already sends.

#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

// Pitch of the thud for an obstacle by its object's name ("cone3", "parked_car1", "wall0").
float thudPitchFor(const std::string& objectName);
// The knock played for it: "hit_plastic", "hit_metal", "hit_wood" or "hit_concrete".
const char* contactClipFor(const std::string& objectName);

class ContactFeedback : public Component {
  public:
    TS_COMPONENT(ContactFeedback)

    float flashSeconds = 0.6f, pulseSeconds = 0.45f, markSeconds = 4.0f, cueSeconds = 2.0f;

    void start() override;
    void onCollisionEnter(const Collision& c) override;
    void update() override;
    // The marks stand at the scene's root (in the world, not moving with the car): they go
    // with the vehicle, so a demo's touch leaves none behind in the menu.
    void onDestroy() override;

    int shown() const { return shown_; }

  private:
    void show();
    Handle<GameObject> flash_;
    Handle<GameObject> counter_;
    int shown_ = 0;
    Vec3 lastPoint_{0, 0, 0};
    double flashUntil_ = -1, pulseUntil_ = -1, cueUntil_ = -1;
    struct Mark {
        Handle<GameObject> obj;
        double born;
    };
    std::vector<Mark> marks_;
};

// Dark diagonal stripes over its parent, a strip of the edge, while the colour-blind-safe
// markings are on.
class HazardStripes : public Graphic {
  public:
    TS_COMPONENT(HazardStripes)
    HazardStripes() { raycastTarget = false; }
    void draw(UiPainter& p, const Rect& r, const Color& tint) const override;
    bool on() const;
};

// The red edge (four strips, hidden) on the HUD, found by ContactFeedback by name.
void addContactFlash(GameObject& hud);

}  // namespace ts
