/*
 * Plays keyframed clips on an object and its descendants. A state is chosen by play, directly or
 * through a parameter that turns true, and each update then moves the clock, fires the events
 * passed on the way and writes the sampled pose to the transforms. The clock and the current
 * state's name are all that playback keeps between frames. Sampling and event firing rely on the
 * sorting done when a state is added.
 */
#include "platform/engine/animator.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/engine/log.h"

namespace ts {

void Animator::addState(AnimClip clip) {
    // sampleTrack needs ascending times. Keys with equal times keep their given order, so two keys
    // at 1.0 make a jump from the first value to the second.
    for (AnimTrack& t : clip.tracks)
        std::stable_sort(t.keys.begin(), t.keys.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    // Keeps the divisor of the fmod in update above zero.
    if (clip.length <= 0) clip.length = 0.0001f;
    if (defaultState_.empty()) defaultState_ = clip.name;
    std::string name = clip.name;
    clips_[name] = std::move(clip);
}

void Animator::addTransition(const std::string& param, const std::string& state) {
    transitions_[param] = state;
}

void Animator::play(const std::string& state) {
    if (clips_.count(state) == 0) {
        log::warning("animator on {} has no state {}", name(), state);
        return;
    }
    // Playing the state that is already current restarts it. The pose changes only at the next
    // update or sample.
    current_ = state;
    time_ = 0;
}

void Animator::setBool(const std::string& param, bool value) {
    bool was = bools_[param];
    bools_[param] = value;
    // Only a change from false to true switches state; repeating true does not restart the clip.
    if (value && !was) {
        auto it = transitions_.find(param);
        if (it != transitions_.end()) play(it->second);
    }
}

bool Animator::getBool(const std::string& param) const {
    auto it = bools_.find(param);
    return it != bools_.end() && it->second;
}

bool Animator::finished() const {
    auto it = clips_.find(current_);
    return it != clips_.end() && !it->second.loop && time_ >= it->second.length;
}

void Animator::start() {
    if (current_.empty() && !defaultState_.empty()) play(defaultState_);
}

GameObject* Animator::resolve(const std::string& path) {
    GameObject* o = &gameObject();
    if (path.empty()) return o;
    std::stringstream ss(path);
    std::string part;
    while (o != nullptr && std::getline(ss, part, '/')) o = o->findChild(part);
    return o;
}

static Vec3 sampleTrack(const AnimTrack& t, float time) {
    const auto& k = t.keys;
    if (k.empty()) return {};
    if (time <= k.front().time) return k.front().value;
    if (time >= k.back().time) return k.back().value;
    for (std::size_t i = 1; i < k.size(); ++i) {
        if (time > k[i].time) continue;
        float span = k[i].time - k[i - 1].time;
        // With keys at 1 and 3 and a time of 1.5, u is 0.25, which smoothing turns into 0.15625.
        float u = span > 0 ? (time - k[i - 1].time) / span : 1.0f;
        if (t.smooth) u = u * u * (3 - 2 * u);
        return k[i - 1].value + (k[i].value - k[i - 1].value) * u;
    }
    return k.back().value;
}

void Animator::apply(const AnimClip& clip, float t) {
    for (const AnimTrack& track : clip.tracks) {
        GameObject* o = resolve(track.path);
        if (o == nullptr) continue;
        Vec3 v = sampleTrack(track, t);
        switch (track.property) {
            case AnimTrack::Property::Position:
                o->transform().setLocalPosition(v);
                break;
            case AnimTrack::Property::Rotation:
                o->transform().setLocalEulerAngles(v);
                break;
            case AnimTrack::Property::Scale:
                o->transform().setLocalScale(v);
                break;
        }
    }
}

void Animator::fireEvents(const AnimClip& clip, float from, float to) {
    for (const AnimEvent& e : clip.events) {
        // The window leaves out its start and includes its end, so adjoining frames do not both
        // fire an event on their border. An event at 0 needs the extra test to be reached.
        bool hit = (e.time > from || (from == 0 && e.time == 0)) && e.time <= to;
        if (!hit) continue;
        GameObject* target = e.receiver ? e.receiver.get() : &gameObject();
        bool called = false;
        // The call stands before the || so that later components are still asked after one has
        // answered.
        for (const auto& c : target->components()) called = c->callOperation(e.operation) || called;
        if (!called)
            log::warning("animation event {} found no receiver on {}", e.operation, name());
    }
}

void Animator::sample() {
    auto it = clips_.find(current_.empty() ? defaultState_ : current_);
    if (it != clips_.end()) apply(it->second, time_);
}

void Animator::update() {
    auto it = clips_.find(current_);
    if (it == clips_.end()) return;
    const AnimClip& clip = it->second;
    float before = time_;
    float after = before + Time::deltaTime();
    if (clip.loop) {
        fireEvents(clip, before, std::min(after, clip.length));
        // With length 2, a step from 1.9 to 2.2 fires the events up to 2, then those from 0 to
        // 0.2.
        if (after >= clip.length) {
            after = std::fmod(after, clip.length);
            fireEvents(clip, 0, after);
        }
    } else {
        after = std::min(after, clip.length);
        if (after > before) fireEvents(clip, before, after);
    }
    time_ = after;
    apply(clip, time_);
}

}  // namespace ts
