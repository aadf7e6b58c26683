#pragma once
// What a course looks like beyond its playable ground: the sky and light of its hour (morning,
// noon, dusk, overcast or night), the grade of its theme, and the surroundings of its theme
// (the city's streets and skyline, a multi-storey car park's decks and ramps, a park, a
// harbour's quay, water and cranes, a depot's sheds and tanks, the roofs round a rooftop).
// Decoration only: nothing out there has a collider, and all of it stands beyond the ground's
// edge, where the vehicle cannot go.

#include "content/course.h"
#include "platform/engine/engine.h"
#include "platform/render/render.h"

namespace ts {

enum class CourseSky { Morning, Noon, Dusk, Overcast, Night };

// The hour each course is set at (level 0-based); one course is at night.
CourseSky courseSky(int level);
const char* toString(CourseSky s);

// The sky and sun of an hour, with the theme's grade, as the course's own Environment sees them
// (the scene's shadow choices kept).
EnvironmentSettings courseLight(CourseSky sky, GroundTheme theme);

// Dresses the course under `root`: its Environment (winning over the scene's while the course
// is live), the surroundings of its theme, and at night lamps that light the ground and
// headlights on the player's vehicle.
void dressCourse(Engine& e, GameObject& root, const CourseDef& c, int level);

// The vehicle's look on the ground: a soft contact shade under it, and two headlamps that light
// the way while the sky is dark (a sun dimmer than kHeadlampsBelow). `size` is its width,
// height and length in metres.
void dressVehicleLook(Engine& e, GameObject& car, const Vec3& size);
inline constexpr float kHeadlampsBelow = 0.35f;

// A soft dark patch on the ground under something standing on it (a vehicle, a wall), `size`
// metres across, as contact shading.
GameObject& contactShade(Engine& e, GameObject& parent, const Vec2& size, float darkness = 0.45f);

}  // namespace ts
