/*
 * Reads a course's JSON text into a CourseDef, or into one error naming the first field that is
 * wrong. loadCourse fetches the bytes and parseCourse does the rest: size and depth limits, the
 * JSON parse with a watch for repeated keys, then the sections through CourseFields objects, and
 * last the placement rules. The readers share one Ctx; once it holds an error, later field lookups
 * return nothing. Props go through a table whose row decides which fields are allowed and which
 * function reads the kind's own. A course is handed out only when no step failed.
 */
#include "content/course_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "content/course_geometry.h"
#include "content/course_kinds.h"
#include "content/course_names.h"
#include "platform/engine/files.h"

namespace ts {
namespace {

using nlohmann::json;
using namespace course_names;

// Operations a set piece's animation may call by name.
constexpr const char* kAnimCalls[] = {"UnChild"};

constexpr float kMaxSize = 500.0f;
constexpr float kMaxGround = 400.0f;
constexpr float kMaxTime = 600.0f;

// `hex` is 0xRRGGBB, the same form a "#rrggbb" text is turned into, so both end in Color::rgb.
struct NamedColor {
    const char* name;
    int hex;
};
constexpr NamedColor kNamedColors[] = {
    {"white", 0xF4F4F0}, {"yellow", 0xF5C518}, {"red", 0xE53935},  {"green", 0x43A047},
    {"blue", 0x1E88E5},  {"orange", 0xFB8C00}, {"grey", 0x8A8F98}, {"black", 0x202124},
};

// First error wins; every reader returns false once something failed.
struct Ctx {
    std::string source;
    std::string error;
    // Returns false in every case, so a reader can report and give up in one statement. A later
    // call changes nothing, which keeps follow-on errors from hiding the cause.
    bool fail(const std::string& field, const std::string& reason) {
        if (error.empty()) error = source + ": " + field + ": " + reason;
        return false;
    }
};

// The course's own object has an empty path, so its fields show as "name" and not ".name"; deeper
// ones add up to paths like "goal.size" or, with index(), "props[3].yaw".
std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}
std::string index(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

const char* typeName(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "an array";
        case json::value_t::string:
            return "a text";
        case json::value_t::boolean:
            return "true/false";
        case json::value_t::binary:
            return "binary";
        case json::value_t::discarded:
            return "nothing";
        default:
            return "a number";
    }
}

// Optional covers a missing key only. A key that is there must still have the right type and
// range.
enum class Need { Required, Optional };

}  // namespace

// Reads one JSON object, refusing keys it was not told about.
class CourseFields {
  public:
    // Checks the shape before any value is read: a non-object or an unknown key fails at once, so
    // a misspelt optional field is reported and not silently left at its default. Keeps references
    // to c and j, which must outlive this object.
    CourseFields(Ctx& c, const json& j, std::string path,
                 const std::vector<std::string_view>& allowed)
        : c_(c), j_(j), path_(std::move(path)) {
        if (!j_.is_object()) {
            ok_ = c_.fail(path_.empty() ? "(file)" : path_,
                          std::string("expected an object, found ") + typeName(j_));
            return;
        }
        for (auto it = j_.begin(); it != j_.end(); ++it) {
            // Any object may carry a "note" text; it is checked for its type and otherwise
            // ignored.
            if (it.key() == "note") {
                if (!it.value().is_string()) ok_ = c_.fail(join(path_, "note"), "expected a text");
                continue;
            }
            if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
                std::string shown = it.key().substr(0, 40);
                ok_ = c_.fail(join(path_, shown), "unknown field");
                return;
            }
        }
    }
    // Also looks at the shared error, so a failure in a nested object or another section stops
    // this one too, although its own ok_ is still true.
    bool ok() const { return ok_ && c_.error.empty(); }
    Ctx& ctx() { return c_; }
    const std::string& path() const { return path_; }
    std::string field(std::string_view key) const { return join(path_, key); }

    // Null has two meanings: an optional key that is absent, or a failure. Callers tell them apart
    // with ok(), which is why the readers below return ok() on null.
    const json* get(const char* key, Need need) {
        if (!ok()) return nullptr;
        auto it = j_.find(key);
        if (it == j_.end()) {
            if (need == Need::Required) ok_ = c_.fail(field(key), "missing");
            return nullptr;
        }
        return &*it;
    }
    bool has(const char* key) const { return ok_ && j_.is_object() && j_.contains(key); }

    bool number(const char* key, float& out, Need need, float lo, float hi) {
        const json* v = get(key, need);
        if (!v) return ok();
        return readNumber(*v, field(key), out, lo, hi);
    }
    bool integer(const char* key, int& out, Need need, int lo, int hi) {
        const json* v = get(key, need);
        if (!v) return ok();
        // A number written as 3.0 is a floating one to the JSON library and is refused here.
        if (!v->is_number_integer())
            return ok_ = c_.fail(field(key),
                                 std::string("expected a whole number, found ") + typeName(*v));
        // An unsigned value may not fit a long long, so it is capped at 2^62 before the cast.
        // 18446744073709551615 then fails the range test as 4611686018427387904 instead of turning
        // into -1.
        long long n = v->is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                    v->get<unsigned long long>(), 1ull << 62))
                                              : v->get<long long>();
        if (n < lo || n > hi)
            return ok_ = c_.fail(field(key), "must be from " + std::to_string(lo) + " to " +
                                                 std::to_string(hi) + ", is " + std::to_string(n));
        out = static_cast<int>(n);
        return true;
    }
    bool text(const char* key, std::string& out, Need need, std::size_t maxLen) {
        const json* v = get(key, need);
        if (!v) return ok();
        if (!v->is_string())
            return ok_ = c_.fail(field(key), std::string("expected a text, found ") + typeName(*v));
        const auto& s = v->get_ref<const std::string&>();
        // size() counts bytes, so a UTF-8 letter outside ASCII uses up two or more.
        if (s.size() > maxLen)
            return ok_ =
                       c_.fail(field(key), "longer than " + std::to_string(maxLen) + " characters");
        out = s;
        return true;
    }
    bool boolean(const char* key, bool& out, Need need) {
        const json* v = get(key, need);
        if (!v) return ok();
        if (!v->is_boolean())
            return ok_ = c_.fail(field(key),
                                 std::string("expected true or false, found ") + typeName(*v));
        out = v->get<bool>();
        return true;
    }
    template <class E, std::size_t N>
    bool choice(const char* key, E& out, Need need, const Names<E, N>& names, const char* what) {
        std::string s;
        if (!text(key, s, need, 64)) return false;
        // text() is also true for an absent optional key, with s empty. Looking the key up again
        // keeps that case from failing as an unknown name, and `out` keeps its default.
        if (!has(key)) return true;
        if (!names.find(s, out))
            return ok_ = c_.fail(field(key), std::string("unknown ") + what + " \"" + s +
                                                 "\" (known: " + names.list() + ")");
        return true;
    }
    // A position: [x, y, z], each within the world's bounds.
    bool position(const char* key, Vec3& out, Need need) {
        const json* v = get(key, need);
        if (!v) return ok();
        return readVec(*v, field(key), &out[0], 3, -kMaxCoordinate, kMaxCoordinate);
    }
    // A size: [w, h, d] (or [w, d] with n = 2), each positive.
    bool size(const char* key, float* out, int n, Need need) {
        const json* v = get(key, need);
        if (!v) return ok();
        return readVec(*v, field(key), out, n, 1e-3f, kMaxSize);
    }
    bool color(const char* key, Color& out, Need need) {
        const json* v = get(key, need);
        if (!v) return ok();
        return readColor(*v, field(key), out);
    }

    // Takes the value itself and its full field name, so that array entries can be read as well as
    // keyed fields.
    bool readNumber(const json& v, const std::string& f, float& out, float lo, float hi) {
        if (!v.is_number())
            return ok_ = c_.fail(f, std::string("expected a number, found ") + typeName(v));
        double d = v.get<double>();
        if (!std::isfinite(d)) return ok_ = c_.fail(f, "not a finite number");
        // Compared as a double, before narrowing: 1e300 is refused here, where a float would
        // already have overflowed.
        if (d < lo || d > hi)
            return ok_ = c_.fail(f, "must be from " + courseNumber(lo) + " to " + courseNumber(hi) +
                                        ", is " + courseNumber(d));
        out = static_cast<float>(d);
        return true;
    }
    // The length must match exactly; [1, 2] is no position. Entries are written as they pass, so
    // after a failure `out` may hold part of the new value.
    bool readVec(const json& v, const std::string& f, float* out, int n, float lo, float hi) {
        if (!v.is_array() || v.size() != static_cast<std::size_t>(n))
            return ok_ = c_.fail(f, "expected an array of " + std::to_string(n) + " numbers");
        for (int i = 0; i < n; ++i)
            if (!readNumber(v[static_cast<std::size_t>(i)], index(f, static_cast<std::size_t>(i)),
                            out[i], lo, hi))
                return false;
        return true;
    }
    bool readColor(const json& v, const std::string& f, Color& out) {
        if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            for (const auto& nc : kNamedColors)
                if (s == nc.name) {
                    out = Color::rgb(nc.hex);
                    return true;
                }
            // All six characters after the # are known to be hex digits before std::stoul runs, so
            // it can't throw or stop early. "#1E88E5" gives 0x1E88E5, the same colour as "blue".
            if (s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char ch) {
                    return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
                })) {
                out = Color::rgb(static_cast<int>(std::stoul(s.substr(1), nullptr, 16)));
                return true;
            }
            return ok_ = c_.fail(f, "unknown colour \"" + s.substr(0, 40) +
                                        "\" (a name, \"#rrggbb\" or [r, g, b, a] from 0 to 1)");
        }
        if (!v.is_array() || (v.size() != 3 && v.size() != 4))
            return ok_ = c_.fail(f, "expected a colour: a name, \"#rrggbb\" or [r, g, b, a]");
        // Alpha starts at 1, so three entries make an opaque colour.
        float ch[4] = {1, 1, 1, 1};
        if (!readVec(v, f, ch, static_cast<int>(v.size()), 0.0f, 1.0f)) return false;
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }

  private:
    Ctx& c_;
    const json& j_;
    std::string path_;
    bool ok_ = true;
};

namespace {

// An array field; `max` keeps a broken file from asking for unbounded work.
const json* arrayField(CourseFields& o, const char* key, Need need, std::size_t minCount,
                       std::size_t maxCount, Ctx& c) {
    // Null stands for absent or failed here too, so callers look at the shared error when the
    // difference matters. Failures are set on c and not on o, but o.ok() sees them through the
    // same context.
    const json* v = o.get(key, need);
    if (!v) return nullptr;
    if (!v->is_array()) {
        c.fail(o.field(key), std::string("expected an array, found ") + typeName(*v));
        return nullptr;
    }
    if (v->size() < minCount) {
        c.fail(o.field(key), "needs at least " + std::to_string(minCount) + " entries");
        return nullptr;
    }
    if (v->size() > maxCount) {
        c.fail(o.field(key), "more than " + std::to_string(maxCount) + " entries");
        return nullptr;
    }
    return v;
}

bool readTrigger(Ctx& c, const json& j, const std::string& path, TriggerDef& t) {
    CourseFields o(c, j, path, {"offset", "size"});
    o.position("offset", t.offset, Need::Optional);
    o.size("size", &t.size[0], 3, Need::Required);
    return o.ok();
}

bool readKeyframes(Ctx& c, CourseFields& o, PropDef& p) {
    const json* arr = arrayField(o, "keyframes", Need::Required, 2, kMaxKeyframes, c);
    if (!arr) return false;
    for (std::size_t i = 0; i < arr->size(); ++i) {
        std::string f = index(o.field("keyframes"), i);
        CourseFields k(c, (*arr)[i], f, {"t", "offset", "yaw"});
        PropKeyframe kf;
        k.number("t", kf.t, Need::Required, 0, kMaxTime);
        k.position("offset", kf.offset, Need::Optional);
        k.number("yaw", kf.yaw, Need::Optional, -720, 720);
        if (!k.ok()) return false;
        // Times must start at 0 and rise strictly, so 0, 2, 2 fails at keyframes[2].t. With at
        // least two entries this leaves an animation that lasts longer than 0 s.
        if (i == 0 && kf.t != 0) return c.fail(k.field("t"), "the first keyframe must be at 0");
        if (i > 0 && kf.t <= p.keyframes.back().t)
            return c.fail(k.field("t"), "keyframe times must rise");
        p.keyframes.push_back(kf);
    }
    return true;
}

bool readEvents(Ctx& c, CourseFields& o, PropDef& p) {
    const json* arr = arrayField(o, "events", Need::Optional, 0, kMaxEvents, c);
    // No events is fine; only an error makes this false.
    if (!arr) return c.error.empty();
    for (std::size_t i = 0; i < arr->size(); ++i) {
        std::string f = index(o.field("events"), i);
        CourseFields e(c, (*arr)[i], f, {"t", "call"});
        PropEvent ev;
        e.number("t", ev.t, Need::Required, 0, kMaxTime);
        e.text("call", ev.call, Need::Required, 64);
        if (!e.ok()) return false;
        bool known = false;
        for (const char* k : kAnimCalls) known = known || ev.call == k;
        if (!known) return c.fail(e.field("call"), "unknown operation \"" + ev.call + "\"");
        // Relies on readKeyframes having filled p.keyframes first; on an empty list back() would
        // be undefined. An event at exactly the last keyframe's time passes.
        if (ev.t > p.keyframes.back().t)
            return c.fail(e.field("t"), "after the animation's last keyframe");
        p.events.push_back(ev);
    }
    return true;
}

bool readTriggerField(CourseFields& o, PropDef& p) {
    const json* v = o.get("trigger", Need::Required);
    if (!v) return false;
    TriggerDef td;
    if (!readTrigger(o.ctx(), *v, o.field("trigger"), td)) return false;
    p.trigger = td;
    return true;
}

// ------------------------------------------------------------------ the prop kinds' own fields

bool readLift(CourseFields& o, PropDef& p) {
    o.number("rise", p.rise, Need::Required, 0.5f, 100);
    o.number("duration", p.duration, Need::Required, 0.5f, 120);
    o.number("delay", p.delay, Need::Optional, 0, 60);
    // The range errors above must be ruled out first; p.size was already read by readProp, which
    // runs this reader after the common fields.
    if (!o.ok()) return false;
    if (p.size.x < kBusBayMinWidth || p.size.z < kBusBayMinDepth)
        return o.ctx().fail(o.field("size"), "a lift platform of " + courseNumber(p.size.x) +
                                                 " x " + courseNumber(p.size.z) +
                                                 " m can't carry the coach (needs " +
                                                 courseNumber(kBusBayMinWidth) + " x " +
                                                 courseNumber(kBusBayMinDepth) + ")");
    return true;
}

bool readGate(CourseFields& o, PropDef& p) {
    o.choice("style", p.gateStyle, Need::Required, kGateStyles, "gate style");
    o.number("openTime", p.openTime, Need::Required, 0.1f, 10);
    if (!o.ok()) return false;
    if (p.size.x < 5.0f) return o.ctx().fail(o.field("size"), "a gate narrower than a 5 m lane");
    return true;
}

bool readSetPiece(CourseFields& o, PropDef& p) {
    if (!readKeyframes(o.ctx(), o, p) || !readEvents(o.ctx(), o, p)) return false;
    o.boolean("carriesPlayer", p.carriesPlayer, Need::Optional);
    if (!o.ok()) return false;
    // The events list may be absent, and none_of is true for an empty list, so leaving it out
    // fails as well.
    if (p.carriesPlayer && std::none_of(p.events.begin(), p.events.end(),
                                        [](const PropEvent& e) { return e.call == "UnChild"; }))
        return o.ctx().fail(o.field("events"),
                            "a set piece that carries the vehicle must let it go (UnChild)");
    return true;
}

bool readPusher(CourseFields& o, PropDef& p) {
    o.number("thrust", p.thrust, Need::Required, 0.001f, 1e7f);
    o.number("mass", p.mass, Need::Required, 0.01f, 1e5f);
    o.number("travel", p.travel, Need::Optional, 0, 200);
    o.boolean("obstacle", p.pusherIsObstacle, Need::Optional);
    return o.ok();
}

bool readPedestrian(CourseFields& o, PropDef& p) {
    const json* arr = arrayField(o, "path", Need::Required, 2, kMaxPathPoints, o.ctx());
    if (!arr) return false;
    for (std::size_t i = 0; i < arr->size(); ++i) {
        Vec3 v;
        if (!o.readVec((*arr)[i], index(o.field("path"), i), &v[0], 3, -kMaxCoordinate,
                       kMaxCoordinate))
            return false;
        p.path.push_back(v);
    }
    o.number("speed", p.speed, Need::Optional, 0.1f, 5);
    o.choice("loop", p.loop, Need::Optional, kLoops, "loop");
    // This kind has no "position" field, so the start of the path fills p.position in.
    // arrayField's minimum of two points makes front() valid.
    p.position = p.path.front();
    return o.ok();
}

bool readTrafficLight(CourseFields& o, PropDef& p) {
    o.number("timer1", p.timer1, Need::Optional, 0.01f, 15);
    return o.ok();
}

bool readColorCycler(CourseFields& o, PropDef& p) {
    const json* arr = arrayField(o, "colors", Need::Required, 1, kMaxColors, o.ctx());
    if (!arr) return false;
    for (std::size_t i = 0; i < arr->size(); ++i) {
        Color col;
        if (!o.readColor((*arr)[i], index(o.field("colors"), i), col)) return false;
        p.colors.push_back(col);
    }
    o.number("lerpTime", p.lerpTime, Need::Required, 0.01f, 100);
    // Must follow the colours: its upper bound is the last one's index, so three colours allow 0
    // to 2. At least one colour is required, which keeps the bound from being -1.
    o.integer("colorIndex", p.colorIndex, Need::Optional, 0, static_cast<int>(p.colors.size()) - 1);
    return o.ok();
}

// Fills the reader column for a kind with no fields of its own, since readProp calls it without a
// null test.
bool readNothingMore(CourseFields& o, PropDef&) {
    return o.ok();
}

using SV = std::string_view;
// These lists and the readers above must agree. A key a reader asks for but that isn't listed
// would be refused as unknown, and one listed but not read would be accepted and ignored.
constexpr SV kLiftFields[] = {"rise", "duration", "delay"};
constexpr SV kGateFields[] = {"style", "openTime"};
constexpr SV kSetPieceFields[] = {"keyframes", "events", "carriesPlayer"};
constexpr SV kPusherFields[] = {"thrust", "mass", "travel", "obstacle"};
constexpr SV kPedestrianFields[] = {"path", "speed", "loop"};
constexpr SV kTrafficLightFields[] = {"timer1"};
constexpr SV kColorCyclerFields[] = {"colors", "lerpTime", "colorIndex"};

// One row per kind, in PropType's order: type, name, own fields, positioned, sized, triggered,
// solid, post, slides, reader.
constexpr PropKind kPropKinds[] = {
    {PropType::Lift, "lift", kLiftFields, true, true, true, false, 0, false, readLift},
    {PropType::Gate, "gate", kGateFields, true, true, true, false, 0, false, readGate},
    {PropType::SetPiece, "set_piece", kSetPieceFields, true, true, true, false, 0, false,
     readSetPiece},
    {PropType::Pusher, "pusher", kPusherFields, true, true, true, true, 0, true, readPusher},
    {PropType::Pedestrian, "pedestrian", kPedestrianFields, false, false, false, false, 0, false,
     readPedestrian},
    {PropType::TrafficLight, "traffic_light", kTrafficLightFields, true, false, false, true, 0.2f,
     false, readTrafficLight},
    {PropType::ColorCycler, "color_cycler", kColorCyclerFields, true, true, false, true, 0, false,
     readColorCycler},
    {PropType::BoxOffset, "box_offset", {}, true, false, true, false, 0, false, readNothingMore},
};

// Obstacles are all boxes to the reader; a kind gives its name and default size.
constexpr ObstacleKind kObstacleKinds[] = {
    {ObstacleType::Cone, "cone", {0.45f, 0.75f, 0.45f}},
    {ObstacleType::Barrier, "barrier", {2.0f, 1.0f, 0.6f}},
    {ObstacleType::Wall, "wall", {0, 0, 0}},
    {ObstacleType::Bollard, "bollard", {0.3f, 1.0f, 0.3f}},
    {ObstacleType::ParkedCar, "parked_car", {1.9f, 1.5f, 4.6f}},
    {ObstacleType::ParkedBus, "parked_bus", {2.55f, 3.2f, 12.0f}},
    {ObstacleType::Planter, "planter", {1.5f, 0.8f, 1.5f}},
    {ObstacleType::Building, "building", {0, 0, 0}},
    {ObstacleType::Fence, "fence", {0, 0, 0}},
    {ObstacleType::Pillar, "pillar", {0.8f, 3.0f, 0.8f}},
    {ObstacleType::Container, "container", {2.44f, 2.6f, 6.06f}},
};

// Evaluated at compile time: propKind and obstacleKind use the enum value as an index, so a row
// out of place would hand out another kind's rules without an error.
template <class K>
constexpr bool inTypeOrder(std::span<const K> kinds) {
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (static_cast<std::size_t>(kinds[i].type) != i) return false;
    return true;
}
// The order test can't see rows missing at the end; the count does.
static_assert(std::size(kPropKinds) == kPropKindCount);
static_assert(std::size(kObstacleKinds) == kObstacleKindCount);
static_assert(inTypeOrder<PropKind>(kPropKinds), "kPropKinds must follow PropType's order");
static_assert(inTypeOrder<ObstacleKind>(kObstacleKinds),
              "kObstacleKinds must follow ObstacleType's order");

template <class K>
std::string namesOf(std::span<const K> kinds) {
    std::string s;
    for (const K& k : kinds) {
        if (!s.empty()) s += ", ";
        s += k.name;
    }
    return s;
}

template <class K, class T>
bool kindNamed(std::span<const K> kinds, std::string_view name, T& out) {
    for (const K& k : kinds)
        if (name == k.name) {
            out = k.type;
            return true;
        }
    return false;
}

// Reads "type" before the rest, since the kind decides which fields belong. False (and the
// error set) when it is missing or unknown.
template <class K, class T>
bool readKind(Ctx& c, const json& j, const std::string& path, std::span<const K> kinds,
              const char* what, T& out) {
    // No CourseFields has looked at j yet, so its shape is tested here; otherwise a number in the
    // list would be reported as lacking a type.
    if (!j.is_object())
        return c.fail(path, std::string("expected an object, found ") + typeName(j));
    auto t = j.find("type");
    if (t == j.end()) return c.fail(join(path, "type"), "missing");
    if (!t->is_string()) return c.fail(join(path, "type"), "expected a text");
    const std::string& name = t->get_ref<const std::string&>();
    if (!kindNamed(kinds, name, out))
        return c.fail(join(path, "type"), std::string("unknown ") + what + " \"" +
                                              name.substr(0, 40) + "\" (known: " + namesOf(kinds) +
                                              ")");
    return true;
}

}  // namespace

std::span<const PropKind> propKinds() {
    return kPropKinds;
}
// A direct index, valid because the static_asserts tie the rows to the enum's order and count.
const PropKind& propKind(PropType type) {
    return kPropKinds[static_cast<std::size_t>(type)];
}
std::span<const ObstacleKind> obstacleKinds() {
    return kObstacleKinds;
}
const ObstacleKind& obstacleKind(ObstacleType type) {
    return kObstacleKinds[static_cast<std::size_t>(type)];
}
std::string propKindNames() {
    return namesOf<PropKind>(kPropKinds);
}
std::string obstacleKindNames() {
    return namesOf<ObstacleKind>(kObstacleKinds);
}

namespace {

// Settles the kind first, then builds the list of allowed keys from its row, reads the common
// fields and hands the same CourseFields to the kind's reader. That reader may therefore rely on
// size and trigger being filled in when the kind has them.
bool readProp(Ctx& c, const json& j, const std::string& path, PropDef& p) {
    if (!readKind<PropKind>(c, j, path, kPropKinds, "prop type", p.type)) return false;
    const PropKind& kind = propKind(p.type);
    std::vector<std::string_view> fields = {"type", "name", "yaw"};
    if (kind.positioned) fields.push_back("position");
    if (kind.sized) fields.push_back("size");
    if (kind.triggered) fields.push_back("trigger");
    fields.insert(fields.end(), kind.fields.begin(), kind.fields.end());
    CourseFields o(c, j, path, fields);
    if (!o.ok()) return false;
    o.text("name", p.name, Need::Optional, 64);
    // Asked for in every kind, but a kind that isn't positioned never gets here with the key: the
    // constructor has refused it as unknown. Otherwise a missing position keeps its default.
    o.position("position", p.position, Need::Optional);
    o.number("yaw", p.yaw, Need::Optional, -720, 720);
    if (kind.sized) o.size("size", &p.size[0], 3, Need::Required);
    if (!o.ok()) return false;
    if (kind.triggered && !readTriggerField(o, p)) return false;
    return kind.read(o, p) && o.ok();
}

// Unlike a prop, an obstacle has the same fields for each type, so one list serves and the type
// can be read through text().
bool readObstacle(Ctx& c, const json& j, const std::string& path, ObstacleDef& d) {
    CourseFields o(c, j, path, {"type", "position", "yaw", "size", "color"});
    std::string name;
    if (!o.text("type", name, Need::Required, 64)) return false;
    if (!kindNamed<ObstacleKind>(kObstacleKinds, name, d.type))
        return c.fail(o.field("type"), "unknown obstacle type \"" + name +
                                           "\" (known: " + obstacleKindNames() + ")");
    o.position("position", d.position, Need::Required);
    o.number("yaw", d.yaw, Need::Optional, -720, 720);
    // Puts the kind's default in place first; the read below replaces it when the file has a size.
    // A cone without one is 0.45 x 0.75 x 0.45, while a wall's row is all zeros and makes the
    // field required.
    d.size = obstacleKind(d.type).size;
    o.size("size", &d.size[0], 3, d.size == Vec3(0, 0, 0) ? Need::Required : Need::Optional);
    // Records whether the file chose a colour, which d.color alone can't tell once it holds a
    // default.
    d.hasColor = o.has("color");
    o.color("color", d.color, Need::Optional);
    return o.ok();
}

// Finds the type by hand before any CourseFields exists, because each group of types below allows
// its own keys. A "height" on a line, for one, is an unknown field.
bool readDecoration(Ctx& c, const json& j, const std::string& path, DecorationDef& d) {
    if (!j.is_object())
        return c.fail(path, std::string("expected an object, found ") + typeName(j));
    auto t = j.find("type");
    if (t == j.end()) return c.fail(join(path, "type"), "missing");
    if (!t->is_string()) return c.fail(join(path, "type"), "expected a text");
    const std::string& ts = t->get_ref<const std::string&>();
    if (!kDecorationTypes.find(ts, d.type))
        return c.fail(join(path, "type"), "unknown decoration type \"" + ts.substr(0, 40) + "\"");
    switch (d.type) {
        case DecorationType::Line:
        case DecorationType::Kerb: {
            CourseFields o(c, j, path, {"type", "from", "to", "width", "color"});
            o.position("from", d.position, Need::Required);
            o.position("to", d.to, Need::Required);
            // size.x holds the width for these two, and the default goes in before the optional
            // read; size.y stays 0.
            d.size = {d.type == DecorationType::Kerb ? 0.3f : 0.15f, 0};
            o.number("width", d.size.x, Need::Optional, 0.01f, 5);
            if (d.type == DecorationType::Kerb) d.color = Color::rgb(0xB0B0A8);
            o.color("color", d.color, Need::Optional);
            // Measured in the XZ plane only, so (1, 0, 2) to (1, 3, 2) has length 0 and is
            // refused, although its ends differ in height. o.ok() is tested first so that unread
            // ends aren't compared.
            if (o.ok() && glm::length(toXZ(d.to) - toXZ(d.position)) < 0.01f)
                return c.fail(o.field("to"), "a line needs two different ends");
            return o.ok();
        }
        case DecorationType::Tree:
        case DecorationType::Lamp: {
            CourseFields o(c, j, path, {"type", "position", "height"});
            o.position("position", d.position, Need::Required);
            d.size = d.type == DecorationType::Tree ? Vec2{3.0f, 5.0f} : Vec2{0.35f, 6.0f};
            o.number("height", d.size.y, Need::Optional, 0.5f, 30);
            return o.ok();
        }
        case DecorationType::Text: {
            CourseFields o(c, j, path, {"type", "position", "yaw", "text", "height", "color"});
            o.position("position", d.position, Need::Required);
            o.number("yaw", d.yaw, Need::Optional, -720, 720);
            o.text("text", d.text, Need::Required, 24);
            d.size = {1.5f, 1.5f};
            o.number("height", d.size.y, Need::Optional, 0.2f, 10);
            o.color("color", d.color, Need::Optional);
            return o.ok();
        }
        default: {  // arrow, zebra, patch: a flat rectangle
            CourseFields o(c, j, path, {"type", "position", "yaw", "size", "color"});
            o.position("position", d.position, Need::Required);
            o.number("yaw", d.yaw, Need::Optional, -720, 720);
            // The default stays in use for an arrow only; for zebra and patch the size is required
            // and overwrites it.
            d.size = d.type == DecorationType::Arrow ? Vec2{1.2f, 4.0f} : Vec2{4.0f, 3.0f};
            o.size("size", &d.size[0], 2,
                   d.type == DecorationType::Arrow ? Need::Optional : Need::Required);
            if (d.type == DecorationType::Patch) d.color = Color::rgb(0x6DBE45);
            o.color("color", d.color, Need::Optional);
            return o.ok();
        }
    }
}

// Rejects text nested deeper than a course needs before the JSON library sees it, so that a
// hostile file costs neither stack nor memory.
bool checkDepth(std::string_view text, Ctx& c) {
    // A plain scan, not a parser: it counts open brackets and skips texts, where a bracket means
    // nothing.
    int depth = 0;
    bool inString = false, escape = false;
    for (char ch : text) {
        if (inString) {
            // A backslash guards the next character, so in "a\"[" the inner quote doesn't end the
            // text and the bracket isn't counted.
            if (escape)
                escape = false;
            else if (ch == '\\')
                escape = true;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"')
            inString = true;
        else if (ch == '[' || ch == '{') {
            if (++depth > kCourseMaxDepth)
                return c.fail("(file)",
                              "nested deeper than " + std::to_string(kCourseMaxDepth) + " levels");
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return true;
}

// The JSON library keeps the last of two equal keys; a course designer wants to hear about
// the first one instead. Follows the parse to name the field as the loader would.
json::parser_callback_t duplicateKeyFinder(std::string& found) {
    // One entry per open object or array. `keys` lists what an object has had so far and `key` is
    // the one being read now; an array uses `count` for entries begun and `index` for the current
    // one.
    struct Frame {
        bool array = false;
        std::size_t count = 0, index = 0;
        std::string key;
        std::vector<std::string> keys;
    };
    // The callback is kept in a std::function, which may be copied; a shared stack keeps all
    // copies on the same state. `found` is held by reference and must outlive the parse.
    auto stack = std::make_shared<std::vector<Frame>>();
    return [stack, &found](int, json::parse_event_t event, json& parsed) {
        auto& st = *stack;
        // Runs for each value, object or array that starts, so that an enclosing array knows which
        // entry it is in. It must come before push_back, while the parent is still on top.
        auto element = [&] {
            if (!st.empty() && st.back().array) st.back().index = st.back().count++;
        };
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                element();
                st.push_back({event == json::parse_event_t::array_start, 0, 0, {}, {}});
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!st.empty()) st.pop_back();
                break;
            case json::parse_event_t::key:
                if (!st.empty() && parsed.is_string()) {
                    Frame& f = st.back();
                    // Set before the path is built, so that the last part is the repeated key
                    // itself: a second "yaw" in the third prop gives "props[2].yaw".
                    f.key = parsed.get<std::string>();
                    if (found.empty() &&
                        std::find(f.keys.begin(), f.keys.end(), f.key) != f.keys.end()) {
                        std::string path;
                        for (const Frame& fr : st) {
                            if (fr.array)
                                path += "[" + std::to_string(fr.index) + "]";
                            else
                                path = join(path, fr.key.substr(0, 40));
                        }
                        found = path;
                    }
                    f.keys.push_back(f.key);
                }
                break;
            case json::parse_event_t::value:
                element();
                break;
        }
        // True keeps every value; the callback only watches.
        return true;
    };
}

std::string lineColumn(std::string_view text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

CourseResult parseCourse(std::string_view text, const std::string& sourceName) {
    Ctx c;
    c.source = sourceName;
    CourseResult result;
    // The outer try turns an exception thrown on the way, such as a failed allocation, into an
    // error text, so the caller still gets a result. `c` and `result` live outside it for the code
    // after the handlers.
    try {
        // Cheap tests first: size, then blank text, then depth, before the parser allocates
        // anything.
        if (text.size() > kCourseMaxBytes) {
            c.fail("(file)", "larger than " + std::to_string(kCourseMaxBytes) + " bytes");
        } else if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            c.fail("(file)", "empty file");
        } else if (checkDepth(text, c)) {
            json doc;
            std::string duplicate;
            try {
                // A syntax error throws past the next line, so a repeated key is reported only in
                // text that parses.
                doc = json::parse(text.begin(), text.end(), duplicateKeyFinder(duplicate));
                if (!duplicate.empty()) c.fail(duplicate, "given twice");
            } catch (const json::parse_error& e) {
                // parse_error derives from json::exception, so its handler must come first; it
                // also carries the byte position used here.
                c.fail("(file)", "not valid JSON at " + lineColumn(text, e.byte));
            } catch (const json::exception& e) {
                // Id 406 is the library's out-of-range number, such as 1e999.
                c.fail("(file)", std::string("not valid JSON: ") +
                                     (e.id == 406 ? "a number too large" : "unreadable"));
            }
            if (c.error.empty()) {
                CourseDef def;
                def.source = sourceName;
                // With an empty path, a bad key here is named bare, and the list is all the top
                // level may hold. Sections are read one after another through `top`; once one
                // fails, get() returns null and the rest are skipped.
                CourseFields top(c, doc, "",
                                 {"name", "levelNo", "difficulty", "ground", "start", "goal",
                                  "finish", "decks", "obstacles", "props", "decoration", "camera"});
                top.text("name", def.name, Need::Required, 64);
                top.integer("levelNo", def.levelNo, Need::Required, 0, kLevelCount - 1);
                top.integer("difficulty", def.difficulty, Need::Optional, 1, kLevelCount);
                if (const json* g = top.get("ground", Need::Required)) {
                    CourseFields o(c, *g, "ground", {"size", "theme"});
                    // size() allows up to 500 m a side, so the tighter 400 m ground limit is
                    // tested on top.
                    if (o.size("size", &def.groundSize[0], 2, Need::Required) &&
                        (def.groundSize.x > kMaxGround || def.groundSize.y > kMaxGround))
                        c.fail("ground.size", "larger than " + courseNumber(kMaxGround) + " m");
                    o.choice("theme", def.theme, Need::Required, kThemes, "theme");
                }
                if (const json* s = top.get("start", Need::Required)) {
                    CourseFields o(c, *s, "start", {"position", "yaw"});
                    o.position("position", def.start.position, Need::Required);
                    o.number("yaw", def.start.yaw, Need::Required, -720, 720);
                }
                if (const json* g = top.get("goal", Need::Required)) {
                    CourseFields o(c, *g, "goal", {"position", "yaw", "size", "busSize"});
                    o.position("position", def.goal.position, Need::Required);
                    o.number("yaw", def.goal.yaw, Need::Required, -720, 720);
                    o.size("size", &def.goal.size[0], 2, Need::Required);
                    // Before the optional read, so a goal without its own bus bay uses the same
                    // bay for both vehicles.
                    def.goal.busSize = def.goal.size;
                    o.size("busSize", &def.goal.busSize[0], 2, Need::Optional);
                    if (o.ok()) {
                        // A bay that fails for the pickup is reported as such and the bus test is
                        // skipped. When busSize was left out, the bus error names goal.size, the
                        // field the file really has.
                        if (def.goal.size.x < kCarBayMinWidth || def.goal.size.y < kCarBayMinDepth)
                            c.fail("goal.size",
                                   "a bay smaller than " + courseNumber(kCarBayMinWidth) + " x " +
                                       courseNumber(kCarBayMinDepth) + " m can't take a pickup");
                        else if (def.goal.busSize.x < kBusBayMinWidth ||
                                 def.goal.busSize.y < kBusBayMinDepth)
                            c.fail(o.has("busSize") ? "goal.busSize" : "goal.size",
                                   "a bus bay must be at least " + courseNumber(kBusBayMinWidth) +
                                       " x " + courseNumber(kBusBayMinDepth) + " m");
                    }
                }
                if (const json* f = top.get("finish", Need::Optional)) {
                    CourseFields o(c, *f, "finish", {"position", "yaw", "size", "fireworks"});
                    // Filled apart and stored only when nothing failed, so def.finish is either
                    // whole or empty.
                    FinishDef fd;
                    o.position("position", fd.position, Need::Required);
                    o.number("yaw", fd.yaw, Need::Optional, -720, 720);
                    o.size("size", &fd.size[0], 3, Need::Required);
                    // The count is pinned to exactly 2 because the loop indexes entries 0 and 1
                    // without a test of its own.
                    if (const json* fw = arrayField(o, "fireworks", Need::Required, 2, 2, c))
                        for (std::size_t k = 0; k < 2 && c.error.empty(); ++k)
                            o.readVec((*fw)[k], index("finish.fireworks", k), &fd.fireworks[k][0],
                                      3, -kMaxCoordinate, kMaxCoordinate);
                    if (c.error.empty()) def.finish = fd;
                }
                // An absent list is null and leaves the vector empty. The error test in the loop
                // ends it at the first bad entry; the lists below work the same way.
                if (const json* a = arrayField(top, "decks", Need::Optional, 0, kMaxDecks, c))
                    for (std::size_t i = 0; i < a->size() && c.error.empty(); ++i) {
                        CourseFields o(c, (*a)[i], index("decks", i), {"position", "yaw", "size"});
                        DeckDef d;
                        o.position("position", d.position, Need::Required);
                        o.number("yaw", d.yaw, Need::Optional, -720, 720);
                        o.size("size", &d.size[0], 2, Need::Required);
                        if (o.ok()) def.decks.push_back(d);
                    }
                if (const json* a =
                        arrayField(top, "obstacles", Need::Optional, 0, kMaxObstacles, c))
                    for (std::size_t i = 0; i < a->size() && c.error.empty(); ++i) {
                        ObstacleDef d;
                        if (readObstacle(c, (*a)[i], index("obstacles", i), d))
                            def.obstacles.push_back(d);
                    }
                if (const json* a = arrayField(top, "props", Need::Optional, 0, kMaxProps, c))
                    for (std::size_t i = 0; i < a->size() && c.error.empty(); ++i) {
                        PropDef d;
                        if (readProp(c, (*a)[i], index("props", i), d)) def.props.push_back(d);
                    }
                if (const json* a =
                        arrayField(top, "decoration", Need::Optional, 0, kMaxDecoration, c))
                    for (std::size_t i = 0; i < a->size() && c.error.empty(); ++i) {
                        DecorationDef d;
                        if (readDecoration(c, (*a)[i], index("decoration", i), d))
                            def.decoration.push_back(d);
                    }
                if (const json* cam = top.get("camera", Need::Optional)) {
                    CourseFields o(c, *cam, "camera", {"distance", "height"});
                    CameraHint h;
                    float v = 0;
                    // has() guards the read, so Required never meets a missing key and an absent
                    // hint stays unset instead of becoming 0.
                    if (o.has("distance") && o.number("distance", v, Need::Required, 1, 100))
                        h.distance = v;
                    if (o.has("height") && o.number("height", v, Need::Required, 0, 100))
                        h.height = v;
                    if (c.error.empty()) def.camera = h;
                }
                if (c.error.empty()) {
                    // Runs last, since the placement rules compare whole sections with each other.
                    // It takes def by reference and names unnamed props in it, so def is moved out
                    // only afterwards.
                    if (auto fault = checkCourseGeometry(def))
                        c.fail(fault->field, fault->reason);
                    else
                        result.course = std::move(def);
                }
            }
        }
    } catch (const std::exception& e) {
        c.fail("(file)", std::string("could not be read: ") + e.what());
    } catch (...) {
        c.fail("(file)", "could not be read");
    }
    // No course means an error text in every case, with a fixed one should c.error be empty.
    if (!result.course)
        result.error = c.error.empty() ? sourceName + ": (file): unreadable" : c.error;
    return result;
}

CourseResult loadCourse(const std::string& path) {
    files::ReadResult f = files::readBounded(path, {kCourseMaxBytes});
    if (!f.ok()) {
        CourseResult r;
        // Built by hand in the form Ctx::fail uses, source then field then reason, since no Ctx
        // exists yet.
        r.error = path + ": (file): " + (f.missing() ? std::string("cannot be opened") : f.reason);
        return r;
    }
    return parseCourse(f.text, path);
}

}  // namespace ts
