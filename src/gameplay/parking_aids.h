#pragma once
// Parking aids on the driven vehicle, each switchable in the settings ("parkingSensors",
// "guideLines": "auto" is on in the first ten levels):
// - proximity sensors: line casts from the four corners of the bumpers, forward and back,
//   against anything that can be touched; an on-screen gauge per corner with the distance;
//   a beep through the audio layer whose cadence rises as the gap in the direction of travel
//   shrinks, a steady tone under 0.3 m;
// - guide lines: the path the two corners at the travelling end will take over the next few
//   metres at the current steering angle, forward or reverse by the gear, drawn on the ground.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class AudioSource;

enum class Corner { FrontLeft, FrontRight, RearLeft, RearRight };

class ParkingAids : public Component {
  public:
    TS_COMPONENT(ParkingAids)

    static constexpr float kSensorRange = 2.5f;  // m; farther reads as clear
    static constexpr float kSteadyTone = 0.3f;   // m
    static constexpr float kGuideLength = 5.0f;  // m of travel
    static constexpr int kGuideSegments = 10;

    bool sensors = true, guides = true;
    std::array<Handle<Label>, 4> gauges;  // by Corner
    Handle<GameObject> gaugePanel;

    void start() override;
    void update() override;

    // The gap (m) the corner's sensor reads now, kSensorRange when clear. With nothing drawn
    // (headless) only the travelling end's corners are read each frame, for the beep; another
    // corner is read when asked for.
    float distance(Corner c) const;
    // Seconds between beeps for a gap (0: the steady tone; negative: silent).
    static float beepInterval(float gap);
    // Where the travelling end's left (side 0) or right (side 1) corner will be, on the
    // ground, after each of `kGuideSegments` equal steps over kGuideLength of travel at the
    // steering angle of now.
    std::vector<Vec3> guidePath(int side) const;
    // The corner's place on the ground now (the point guidePath starts from).
    Vec3 cornerNow(Corner c) const;

  private:
    // Whether anyone sees the gauges and the lines: a renderer that draws frames.
    bool drawn() const;
    void readSensors();
    // Casts the corner's sensor and keeps the gap.
    float readCorner(Corner c) const;
    void beep(float dt);
    void drawGuides();
    bool over_ = false;
    unsigned sensorFrame_ = 0, guideFrame_ = 0;
    bool shownGuides_ = false;
    std::array<int, 4> gaugeShown_{-2, -2, -2, -2};  // tenths of a metre shown, -1 clear
    // The gaps and the frame each was read in (read on demand, hence mutable).
    mutable std::array<float, 4> dist_{kSensorRange, kSensorRange, kSensorRange, kSensorRange};
    mutable std::array<std::uint64_t, 4> readFrame_{};
    mutable std::array<bool, 4> everRead_{};
    float rearAxle_ = -1.3f, wheelBase_ = 2.6f, halfLength_ = 2, halfWidth_ = 0.9f, ground_ = 0.5f;
    float sinceBeep_ = 0;
    Handle<AudioSource> beeper_;
    std::vector<Handle<GameObject>> marks_;
};

// "auto", "on" or "off" for a level (0-based): auto is on in the first ten.
bool aidOn(const std::string& setting, int levelIndex);

// The four gauges on the HUD (a small car with a distance at each corner), hidden until the
// aids find them.
void addParkingGauges(GameObject& hud);

}  // namespace ts
