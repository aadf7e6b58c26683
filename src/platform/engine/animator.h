#pragma once
// A small keyframe animator for lifts, gates, set pieces, pedestrians and dancers.
//
// An Animator holds named states; each state is a clip of tracks (local position, rotation as
// Euler degrees, or scale of the animator's own object or of a descendant found by a path like
// "Body/Arm") and events (at a time, call a named operation on the components of the animated
// object). Disabling the component freezes the pose where it stands; enabling it again runs on
// from there, as a lift started by a trigger does. Boolean parameters switch states through
// transitions ("Dance3" true → state "Dance3"). Time is scaled game time.

#include <map>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace ts {

struct Keyframe {
    float time = 0;
    Vec3 value{0, 0, 0};
};

struct AnimTrack {
    enum class Property { Position, Rotation, Scale };
    std::string path;  // "" = the animator's own object
    Property property = Property::Position;
    std::vector<Keyframe> keys;  // sorted by time
    // Smooth (ease in and out between keys) or linear.
    bool smooth = true;
};

struct AnimEvent {
    float time = 0;
    std::string operation;        // called on every component of the receiver that has it
    Handle<GameObject> receiver;  // empty: the animator's own object
};

struct AnimClip {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimTrack> tracks;
    std::vector<AnimEvent> events;
};

class Animator : public Component {
  public:
    TS_COMPONENT(Animator)

    void addState(AnimClip clip);
    // The state that plays when the animator first runs.
    void setDefaultState(const std::string& name) { defaultState_ = name; }
    // When boolean `param` turns true, go to `state`.
    void addTransition(const std::string& param, const std::string& state);

    // Starts a state from its beginning (normalized start time 0). Unknown: warning, nothing.
    void play(const std::string& state);
    void setBool(const std::string& param, bool value);
    bool getBool(const std::string& param) const;

    const std::string& currentState() const { return current_; }
    float stateTime() const { return time_; }
    bool finished() const;  // a non-looping state has reached its end
    bool hasState(const std::string& name) const { return clips_.count(name) > 0; }
    // Applies the current pose now (scenes call it after building to show the first frame).
    void sample();

    void start() override;
    void update() override;

  private:
    void apply(const AnimClip& clip, float t);
    void fireEvents(const AnimClip& clip, float from, float to);
    GameObject* resolve(const std::string& path);

    std::map<std::string, AnimClip> clips_;
    std::map<std::string, std::string> transitions_;
    std::map<std::string, bool> bools_;
    std::string defaultState_;
    std::string current_;
    float time_ = 0;
};

}  // namespace ts
