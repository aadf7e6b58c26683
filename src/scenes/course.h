#pragma once
// Course files (assets/courses/NN.json): what one level of the "buspark" scene holds. The level
// builder turns a CourseDef into scene objects; this file only reads, checks and describes.
//
// Conventions: metres; +X right, +Y up, +Z forward; yaw in degrees, clockwise seen from above
// (0 faces +Z, 90 faces +X). The ground is a rectangle centred on the origin. Positions are
// [x, y, z] with y the height of the object's base (0 on the ground, a deck's height on it).
// Sizes are [width (local X), height, depth (local Z)]; flat things take [width, depth].
//
// What the level builder makes of it:
// - the ground is a flat slab; decks are solid blocks from the ground up to their floor;
// - obstacles are tagged "obstacles"; trees and lamps are solid but untagged, so designers keep
//   them off the route; painted decoration (lines, arrows, zebras, patches, text, kerbs) has
//   no collision;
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

inline constexpr int kCourseCount = 30;

// Vehicle envelopes the courses are designed for, indexed like "currentVehicle".
struct VehicleEnvelope {
    const char* name;
    float length, width;
    float turnRadius;  // outer wheel path at full lock
    bool bus;          // uses the goal's bus-sized bay
};
inline constexpr VehicleEnvelope kVehicleEnvelopes[] = {
    {"hatchback", 3.9f, 1.8f, 5.5f, false}, {"sedan", 4.6f, 1.85f, 5.5f, false},
    {"suv", 4.7f, 1.95f, 5.5f, false},      {"pickup", 5.3f, 2.0f, 5.5f, false},
    {"van", 5.2f, 2.0f, 5.5f, false},       {"city bus", 10.5f, 2.55f, 9.5f, true},
    {"coach", 12.0f, 2.55f, 10.5f, true},
};
// Named apart from the driving catalog's count, which the level scene includes alongside.
inline constexpr int kCourseVehicleCount = 7;
// The largest envelope, which every course must fit.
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

    // The bay for a vehicle of that envelope: buses get `busSize`.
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

// Never throws, for any input.
CourseResult parseCourse(std::string_view text, const std::string& sourceName);
CourseResult loadCourse(const std::string& path);
// assets/courses/NN.json for a 0-based level number.
std::string courseFileName(int levelNo);

// Footprint helpers in the XZ plane.
struct Rect2 {
    Vec2 centre{0, 0};
    Vec2 half{0.5f, 0.5f};  // half width (local X), half depth (local Z)
    float yaw = 0;
};
bool rectsOverlap(const Rect2& a, const Rect2& b);
bool rectContains(const Rect2& r, Vec2 p, float margin = 0);
Rect2 footprint(const ObstacleDef& o);
Rect2 footprint(const DeckDef& d);
Rect2 goalRect(const GoalDef& g, bool bus);
Vec2 toXZ(const Vec3& v);
// Local (x, z) offset turned by yaw (clockwise from above) into the world.
Vec2 rotateYaw(Vec2 local, float yawDeg);

// The course as solid or free cells on every floor (the ground, then each deck): what the
// route check searches, and what design tools build on. A cell is blocked where something solid
// reaches into it or where its floor isn't; lifts link cells of two floors.
struct CourseGrid {
    static constexpr float kCell = 0.5f;
    struct Link {
        int from, to;  // floors
        Rect2 rect;    // the lift platform
    };
    float x0 = 0, z0 = 0;  // corner of cell (0, 0)
    int nx = 0, nz = 0, floors = 1;
    std::vector<std::uint8_t> blocked;
    std::vector<float> floorHeight;
    std::vector<Link> links;
    std::size_t at(int floor, int ix, int iz) const;
    Vec2 centre(int ix, int iz) const;
    bool cellOf(Vec2 p, int& ix, int& iz) const;
    bool blockedAt(int floor, Vec2 p) const;  // outside the grid counts as blocked
};
// `border`: blocked margin kept around the ground.
CourseGrid rasterizeCourse(const CourseDef& c, float border);
// Distance in metres from each free cell to the nearest blocked one on its floor (a two-pass
// chamfer), less half a cell for the blocked cell's own extent; blocked cells read 0.
std::vector<float> clearanceField(const CourseGrid& grid);
// 0 for the ground, k for deck k - 1, -1 when a point stands on no floor.
int courseFloor(const CourseDef& c, const Vec3& p);

// The free-route check, for design time and tests (it costs up to a few hundred milliseconds
// on the largest grounds, so the game does not run it at load): a grid search over 0.5 m cells on
// every floor (the ground and each deck, linked where a lift stands) for a disc of radius
// `clearance` from the start to the goal. Obstacles, decks (from below), solid decoration and
// pusher bodies block; gates count as open, since they open as the vehicle comes. A first check,
// not a driving plan.
struct RouteResult {
    bool ok = false;
    std::string reason;
    int cellsVisited = 0;
    std::vector<Vec3> path;  // cell centres from start to goal, when found
};
RouteResult checkRoute(const CourseDef& c, float clearance);
// The clearance the courses are checked with: the coach's half width and half a metre.
inline constexpr float kRouteClearance = kCoachWidth * 0.5f + 0.5f;

}  // namespace ts
