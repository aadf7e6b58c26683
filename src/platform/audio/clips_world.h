#pragma once
// The contact sounds by material ("hit_metal", "hit_plastic", "hit_concrete", "hit_wood") and
// the surroundings' loops by place ("ambient_city", "ambient_harbour", "ambient_carpark",
// "ambient_park", "ambient_rooftop", "ambient_depot"), served by clips::get with the others.

#include <span>
#include <vector>

namespace ts::clips {

struct WorldClip {
    const char* name;
    double seconds;
    bool loops;
    void (*fill)(std::vector<float>&);  // into silence of the clip's length
};
const std::vector<WorldClip>& worldClips();

}  // namespace ts::clips
