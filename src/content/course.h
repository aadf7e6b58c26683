#pragma once
// Course files (assets/courses/NN.json): what one level of the "buspark" scene holds. The level
// builder turns a CourseDef into scene objects; content/ only reads, checks and describes it:
// course_reader.h (JSON to CourseDef), course_geometry.h (footprints and the placement rules),
// course_grid.h (cells, clearance and the route check), course_library.h (which file a level
// reads).
//
// Conventions: metres; +X right, +Y up, +Z forward; yaw in degrees, clockwise seen from above
// (0 faces +Z, 90 faces +X). The ground is a rectangle centred on the origin. Positions are
// [x, y, z] with y the height of the object's base (0 on the ground, a deck's height on it).
// Sizes are [width (local X), height, depth (local Z)]; flat things take [width, depth].
//
// What the level builder makes of it:
// - the ground is a flat slab; decks are solid blocks from the ground up to their floor;
// - obstacles are tagged "obstacles" (cones are loose bodies that are knocked aside, counting
//   once); trees and lamps are solid and count as obstacles too; painted decoration (lines,
//   arrows, zebras, patches, text, kerbs) has no collision;
// - the goal is the "finish" trigger and its painted bay, sized per vehicle (goalSizeFor);
//   `finish` adds a `Game_Complete` trigger whose holder's children 1 and 2 are fireworks;
// - triggers are part of their prop, in its local frame; a lift has rails along its length and
//   is open at both ends, runs `delay` then rises by `rise` over `duration`; a gate plays
//   "GATE_Vehicle_Moving" (open over `openTime`, then stays open); a set piece plays its
//   keyframes and calls the named events; a pusher is a loose body tagged "obstacles" unless
//   `obstacle` is false; pedestrians walk their path and vanish when hit.
//
// Validation is strict: a course that loads is one the level builder can build without further
// checks. Unknown fields are refused, not warned about, so that a misspelt field ("trigger" as
// "triger") can't silently drop a prop's behaviour, and so is a key given twice. Every element
// may carry a "note" text for the designer. Errors read "FILE: FIELD: reason", FIELD as a path
// such as props[2].type.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace ts {

// The number of levels: course files 01.json to 30.json, the saved "levelNo" 0 to 29, the level
// lists of the menu, the command line's --level range.
inline constexpr int kLevelCount = 30;

// The largest vehicle (the coach), which every course must fit; the vehicle table's last row
// has the same footprint (tests hold them together).
inline constexpr float kCoachLength = 12.0f;
inline constexpr float kCoachWidth = 2.55f;

// Smallest bays the loader accepts: [width, depth].
inline constexpr float kCarBayMinWidth = 2.6f, kCarBayMinDepth = 6.0f;
inline constexpr float kBusBayMinWidth = 4.5f, kBusBayMinDepth = 14.0f;

enum class GroundTheme { Asphalt, Concrete, Grass, Harbour, Rooftop, Depot };
enum class ObstacleType {
    Cone,
    Barrier,
    Wall,
    Bollard,
    ParkedCar,
    ParkedBus,
    Planter,
    Building,
    Fence,
    Pillar,
    Container
};
enum class PropType {
    Lift,
    Gate,
    SetPiece,
    Pusher,
    Pedestrian,
    TrafficLight,
    ColorCycler,
    BoxOffset
};
// How many kinds there are: the last of each enumeration (a new kind goes last).
inline constexpr std::size_t kObstacleKindCount =
    static_cast<std::size_t>(ObstacleType::Container) + 1;
inline constexpr std::size_t kPropKindCount = static_cast<std::size_t>(PropType::BoxOffset) + 1;
enum class DecorationType { Line, Arrow, Zebra, Tree, Lamp, Kerb, Patch, Text };
enum class GateStyle { Arm, Slide, Door };
enum class PedestrianLoop { PingPong, Loop };

const char* toString(GroundTheme t);
const char* toString(ObstacleType t);
const char* toString(PropType t);
const char* toString(DecorationType t);
const char* toString(GateStyle t);

// Where and which way: the start of a course.
struct Placement {
    Vec3 position{0, 0, 0};
    float yaw = 0;
};

// A trigger volume in its prop's local frame (offset from the prop's position, turned with it).
struct TriggerDef {
    Vec3 offset{0, 0, 0};
    Vec3 size{1, 1, 1};
};

struct GoalDef {
    Vec3 position{0, 0, 0};  // centre of the bay
    float yaw = 0;           // the direction a vehicle faces once parked nose-in
    Vec2 size{3, 7};         // [width, depth] for cars
    Vec2 busSize{4.5f, 14};  // [width, depth] for the two buses; the same as `size` if absent
};

// A `Game_Complete` finish trigger; its holder's children 1 and 2 are the firework effects.
struct FinishDef {
    Vec3 position{0, 0, 0};
    float yaw = 0;
    Vec3 size{5, 3, 5};
    Vec3 fireworks[2]{};
};

struct DeckDef {
    Vec3 position{0, 0, 0};  // centre of the deck's floor; y is its height above the ground
    float yaw = 0;
    Vec2 size{20, 20};  // [width, depth]
};

struct ObstacleDef {
    ObstacleType type = ObstacleType::Cone;
    Vec3 position{0, 0, 0};
    float yaw = 0;
    Vec3 size{1, 1, 1};  // the type's default when the file gives none
    Color color{1, 1, 1, 1};
    bool hasColor = false;
};

// One key of a prop's animation: time in seconds from the start, local offset and yaw.
struct PropKeyframe {
    float t = 0;
    Vec3 offset{0, 0, 0};
    float yaw = 0;
};

// A named operation that the animation calls at a moment of its own (the set piece's UnChild).
struct PropEvent {
    float t = 0;
    std::string call;
};

struct PropDef {
    PropType type = PropType::Lift;
    std::string name;  // object name in the scene; "<type><index>" when the file gives none
    Vec3 position{0, 0, 0};
    float yaw = 0;
    Vec3 size{1, 1, 1};  // the moving body: lift platform, gate span, pusher body, sign …
    std::optional<TriggerDef> trigger;

    // lift: rises by `rise` over `duration` (after `delay`), to a deck of that height.
    float rise = 0, duration = 0, delay = 0;
    // gate: its style and opening time; gates stay open once opened.
    GateStyle gateStyle = GateStyle::Arm;
    float openTime = 0;
    // set piece: the animation played by `animationScript`, its events, and whether the
    // vehicle rides on it (the builder parents the vehicle to it; UnChild lets it go).
    std::vector<PropKeyframe> keyframes;
    std::vector<PropEvent> events;
    bool carriesPlayer = false;
    // pusher: `thrust` along its own forward direction, body `mass` in kg, and `travel`, the
    // distance the designer expects it to slide (the route check keeps both ends clear).
    float thrust = 100, mass = 1, travel = 0;
    bool pusherIsObstacle = true;
    // pedestrian: walks `path` (world points) at `speed`.
    std::vector<Vec3> path;
    float speed = 1.2f;
    PedestrianLoop loop = PedestrianLoop::PingPong;
    // traffic light: the cycle timer's first value (counts down from here; 15 is a full cycle).
    float timer1 = 15;
    // colour cycler: the colours eased through, the easing rate and the first target.
    std::vector<Color> colors;
    float lerpTime = 1;
    int colorIndex = 0;
};

struct DecorationDef {
    DecorationType type = DecorationType::Line;
    Vec3 position{0, 0, 0};  // line and kerb: the start; others: the centre
    Vec3 to{0, 0, 0};        // line and kerb: the end
    float yaw = 0;
    Vec2 size{0.15f, 1};  // line: [width, -]; arrow: [width, length]; zebra, patch: [w, d]
    Color color{1, 1, 1, 1};
    std::string text;  // text: the painted word
};

// What the follow camera's distance and height suit this course (levels 8-10 are laid out for
// the camera's own high, close far view of 7 and 8); a hint the level may ignore.
struct CameraHint {
    std::optional<float> distance;
    std::optional<float> height;
};

struct CourseDef {
    std::string source;  // the file it came from, for messages
    std::string name;
    int levelNo = 0;  // 0-based, as the saved "levelNo"
    int difficulty = 1;
    Vec2 groundSize{40, 80};  // [width (X), length (Z)]
    GroundTheme theme = GroundTheme::Asphalt;
    Placement start;
    GoalDef goal;
    std::optional<FinishDef> finish;
    std::vector<DeckDef> decks;
    std::vector<ObstacleDef> obstacles;
    std::vector<PropDef> props;
    std::vector<DecorationDef> decoration;
    std::optional<CameraHint> camera;

    // The bay for a vehicle (a store index): the buses get `busSize`.
    Vec2 goalSizeFor(int vehicle) const;
};

struct CourseResult {
    std::optional<CourseDef> course;
    std::string error;  // "FILE: FIELD: reason" when `course` is empty
    bool ok() const { return course.has_value(); }
};

// Limits that keep a hostile or broken file from costing more than a real course.
inline constexpr std::size_t kCourseMaxBytes = 1u << 20;
inline constexpr int kCourseMaxDepth = 16;
inline constexpr std::size_t kMaxObstacles = 1024, kMaxProps = 64, kMaxDecoration = 2048,
                             kMaxDecks = 8, kMaxKeyframes = 64, kMaxPathPoints = 64,
                             kMaxColors = 16, kMaxEvents = 16;
inline constexpr float kMaxCoordinate = 1000.0f;

// "%g" for numbers in messages: 2.5, not 2.500000.
std::string courseNumber(double v);

// assets/courses/NN.json for a 0-based level number.
std::string courseFileName(int levelNo);

}  // namespace ts
