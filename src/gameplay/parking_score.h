#pragma once
// How well a level was parked. When the level completes (the vehicle entered the finish zone),
// the final pose is measured against the bay: how far the vehicle's centre sits off the bay's
// centre line, how crooked it stands (nose in or tail in), how fast it came in, how many
// touches it took and how long. The stars follow from one table; the best stars and the best
// time of each level in each mode are kept in the saved game.

#include <optional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"
#include "state/level_records.h"

namespace ts {

struct FinalPose {
    float offset = 0;        // metres, the centre's distance from the bay's centre line
    float headingError = 0;  // degrees, 0..90: against the bay's direction, either way round
    float entryKmh = 0;      // speed as it entered the finish zone
    int contacts = 0;
    float seconds = 0;  // game seconds from the level's start
};

// One row per star count: a park earns the row's stars when it stays within every limit.
// Three stars is what the autopilot does on every course with every vehicle; one is what
// any completion earns (a full-throttle run into the bay). README: "Stars".
struct StarRule {
    int stars;
    float maxOffset;   // m
    float maxHeading;  // degrees
    float maxEntryKmh;
    int maxContacts;
};
inline constexpr StarRule kStarRules[] = {
    {3, 0.30f, 5.0f, 6.0f, 0},
    {2, 0.60f, 8.0f, 10.0f, 1},
};

int starsFor(const FinalPose& pose);

// The pose of a vehicle (centre and yaw on the ground, degrees clockwise from above as the
// courses give them) against a bay (centre and the yaw a nose-in park faces).
FinalPose measurePose(Vec2 bayCentre, float bayYaw, Vec2 vehicleCentre, float vehicleYaw);

// Sits beside the level controller: follows the driven vehicle's speed while it moves, and
// when the level completes measures the final pose, keeps the bests and fills the complete
// panel's stars and figures.
class ParkingScore : public Component {
  public:
    TS_COMPONENT(ParkingScore)

    // The complete panel's pieces (addParkingResult builds them).
    Handle<GameObject> stars[3];
    Handle<Label> figures;
    Handle<Label> bestLine;

    void start() override;
    void fixedUpdate() override;

    // Called by the level controller the first time the level completes.
    void levelCompleted();
    const std::optional<FinalPose>& result() const { return result_; }
    int starCount() const { return stars_; }

  private:
    GameObject* vehicle() const;
    double startTime_ = 0;
    float lastKmh_ = 0;
    std::optional<FinalPose> result_;
    int stars_ = 0;
};

// Adds the stars row and the figures under the complete card's heading, moving the card's
// other content down to make room.
void addParkingResult(GameObject& completeCard, ParkingScore& score);

}  // namespace ts
