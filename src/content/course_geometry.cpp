/*
 * Tests whether the things in a course are placed where a coach can start, park and be lifted.
 * Shapes become turned rectangles seen from above, and height enters separately, as the floor an
 * object stands on. checkCourseGeometry runs the checks in a fixed order (decks, obstacles, start,
 * goal, finish, props) and reports the first fault. Later checks lean on earlier ones: the start
 * and goal floors are known to exist by the time props are compared with them. The course is also
 * changed on the way, since unnamed props receive their names here.
 */
#include "content/course_geometry.h"

#include <algorithm>
#include <cmath>

#include "content/course_kinds.h"

namespace ts {
namespace {

constexpr float kFloorTolerance = 0.5f;  // how far an object's base may sit off its floor

std::string index(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// The first fault wins; every check returns false once something failed.
struct Faults {
    std::optional<GeometryFault> first;
    bool fail(const std::string& field, const std::string& reason) {
        if (!first) first = GeometryFault{field, reason};
        return false;
    }
};

// The floor an object stands on: -1 for the ground, else the deck index; -2 when none fits.
int floorOf(const CourseDef& c, const Vec3& p) {
    // The ground is tried first and regardless of x and z, so a base at 0.5 counts as ground even
    // over a deck 1 m up.
    if (std::abs(p.y) <= kFloorTolerance) return -1;
    // The first deck that fits wins. With a deck at 3, a base at 3.3 stands on it and one at 2
    // does not; the point may lie up to 0.5 m past the deck's edge.
    for (std::size_t i = 0; i < c.decks.size(); ++i)
        if (std::abs(p.y - c.decks[i].position.y) <= kFloorTolerance &&
            rectContains(footprint(c.decks[i]), toXZ(p), 0.5f))
            return static_cast<int>(i);
    return -2;
}

bool isSolid(const PropDef& p) {
    return propKind(p.type).solid;
}
Rect2 coachAt(const Placement& s) {
    // The start position is the coach's centre, so 6 m reach ahead of it and 6 m behind.
    return {toXZ(s.position), {kCoachWidth * 0.5f, kCoachLength * 0.5f}, s.yaw};
}

// Whether a footprint stands on its floor: on the ground, inside the ground; on a deck, inside
// the deck or on a lift that reaches it.
bool onFloor(const CourseDef& c, int floor, const Rect2& r) {
    // Rectangles are convex, so four corners inside mean the whole footprint is inside. The 0.01
    // absorbs rounding for shapes that end exactly at an edge.
    auto inside = [&](const Rect2& outer) {
        Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto k : corners)
            if (!rectContains(outer, r.centre + rotateYaw(k * r.half, r.yaw), 0.01f)) return false;
        return true;
    };
    if (floor == -1) return inside(groundRect(c));
    // Floor -2 must stop here, before it is used as a deck index.
    if (floor < 0) return false;
    if (inside(footprint(c.decks[static_cast<std::size_t>(floor)]))) return true;
    // The footprint must fit wholly on the platform; one that lies half on the deck and half on
    // the lift is refused.
    for (const auto& p : c.props)
        if (liftReaches(p, c.decks[static_cast<std::size_t>(floor)]) && inside(propRect(p)))
            return true;
    return false;
}

bool validateGeometry(Faults& ctx, CourseDef& c) {
    const Rect2 ground = groundRect(c);
    auto describe = [&](std::size_t i) {
        return "obstacles[" + std::to_string(i) + "] (" + toString(c.obstacles[i].type) + ")";
    };
    for (std::size_t i = 0; i < c.decks.size(); ++i) {
        const auto& d = c.decks[i];
        std::string f = index("decks", i);
        if (d.position.y < 1.0f)
            return ctx.fail(f + ".position", "a deck must stand at least 1 m up");
        // Passing -1 measures the deck against the ground rectangle, whatever the deck's height.
        if (!onFloor(c, -1, footprint(d))) return ctx.fail(f, "deck reaches outside the course");
    }
    for (std::size_t i = 0; i < c.obstacles.size(); ++i) {
        const auto& o = c.obstacles[i];
        // Only the centre is tested, so a wall or building may reach over the edge of the ground.
        if (!rectContains(ground, toXZ(o.position)))
            return ctx.fail(index("obstacles", i) + ".position", "outside the course");
    }

    // The start.
    if (!rectContains(ground, toXZ(c.start.position)))
        return ctx.fail("start.position",
                        "start outside the course (the ground is " + courseNumber(c.groundSize.x) +
                            " x " + courseNumber(c.groundSize.y) + " m around the origin)");
    // Kept for the prop checks below, which compare floors with it.
    int startFloor = floorOf(c, c.start.position);
    if (startFloor == -2)
        return ctx.fail("start.position",
                        "start floats: its height is neither the ground nor a deck");
    for (std::size_t i = 0; i < c.obstacles.size(); ++i) {
        // Things on different floors can't touch, so an obstacle on the ground doesn't block a
        // start on the deck above it.
        if (floorOf(c, c.obstacles[i].position) != startFloor) continue;
        // Asked before the overlap test, which would catch this too, to give the more exact
        // message.
        if (rectContains(footprint(c.obstacles[i]), toXZ(c.start.position)))
            return ctx.fail("start.position", "start inside " + describe(i));
        if (rectsOverlap(footprint(c.obstacles[i]), coachAt(c.start)))
            return ctx.fail("start.position", "a coach at the start would touch " + describe(i));
    }
    // On ground 80 m long, a start at yaw 0 can have z up to about 34, because the coach's front
    // is 6 m further on.
    if (!onFloor(c, startFloor, coachAt(c.start)))
        return ctx.fail("start.position", "a coach at the start would hang off its floor");

    // The goal.
    int goalFloor = floorOf(c, c.goal.position);
    if (!rectContains(ground, toXZ(c.goal.position)))
        return ctx.fail("goal.position", "goal outside the course");
    if (goalFloor == -2)
        return ctx.fail("goal.position",
                        "goal floats: its height is neither the ground nor a deck");
    // The same course serves cars and buses, so both bays must fit; the message names the size
    // field at fault.
    for (bool bus : {false, true}) {
        Rect2 g = goalRect(c.goal, bus);
        const char* which = bus ? "goal.busSize" : "goal.size";
        if (!onFloor(c, goalFloor, g)) return ctx.fail(which, "goal bay reaches off its floor");
        for (std::size_t i = 0; i < c.obstacles.size(); ++i) {
            if (floorOf(c, c.obstacles[i].position) != goalFloor) continue;
            if (rectContains(footprint(c.obstacles[i]), toXZ(c.goal.position)))
                return ctx.fail("goal.position", "goal inside " + describe(i));
            if (rectsOverlap(footprint(c.obstacles[i]), g))
                return ctx.fail(which, "goal bay overlaps " + describe(i));
        }
    }
    if (c.finish) {
        if (!rectContains(ground, toXZ(c.finish->position)))
            return ctx.fail("finish.position", "finish trigger outside the course");
        // Fireworks may stand outside the ground, up to 20 m past its edges.
        for (int k = 0; k < 2; ++k)
            if (!rectContains(ground, toXZ(c.finish->fireworks[k]), 20.0f))
                return ctx.fail("finish.fireworks[" + std::to_string(k) + "]",
                                "far outside the course");
    }

    // Props.
    for (std::size_t i = 0; i < c.props.size(); ++i) {
        auto& p = c.props[i];
        std::string f = index("props", i);
        // Filled in before the comparison below, so that a generated name is checked against the
        // earlier props as well. Later code can count on each prop having a name of its own.
        if (p.name.empty()) p.name = std::string(toString(p.type)) + std::to_string(i);
        for (std::size_t k = 0; k < i; ++k)
            if (c.props[k].name == p.name)
                return ctx.fail(f + ".name", "\"" + p.name + "\" is already used by props[" +
                                                 std::to_string(k) + "]");
        if (!rectContains(ground, toXZ(p.position)))
            return ctx.fail(f + ".position", "outside the course");
        // Neither goalFloor nor startFloor can be -2 by now, so a prop that fits no floor skips
        // this test and the next.
        if (isSolid(p) && floorOf(c, p.position) == goalFloor &&
            rectsOverlap(solidRect(p), goalRect(c.goal, true)))
            return ctx.fail(f + ".position",
                            std::string("a ") + toString(p.type) + " in the goal bay");
        if (isSolid(p) && floorOf(c, p.position) == startFloor &&
            rectsOverlap(solidRect(p), coachAt(c.start)))
            return ctx.fail(f + ".position",
                            std::string("a ") + toString(p.type) + " where the coach starts");
        if (p.type == PropType::Lift) {
            int floor = floorOf(c, p.position);
            // A lift may start from the ground or from another deck. Without a floor the rectangle
            // is only a filler, as the loop below tests for -2 before using it.
            Rect2 base = floor == -1  ? ground
                         : floor >= 0 ? footprint(c.decks[static_cast<std::size_t>(floor)])
                                      : Rect2{};
            Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            Rect2 r = propRect(p);
            for (auto k : corners)
                if (floor == -2 ||
                    !rectContains(base, r.centre + rotateYaw(k * r.half, r.yaw), 0.01f))
                    return ctx.fail(f + ".position", "the lift platform stands off its floor");
            // One deck at the right height is enough.
            bool reaches = std::any_of(c.decks.begin(), c.decks.end(),
                                       [&](const DeckDef& d) { return liftReaches(p, d); });
            if (!reaches)
                return ctx.fail(f + ".rise", "no deck at " + courseNumber(p.position.y + p.rise) +
                                                 " m for the lift to reach");
        }
        // A trigger under the waiting vehicle would fire before the player has done anything.
        if (p.trigger && p.type != PropType::BoxOffset && floorOf(c, p.position) == startFloor) {
            // The offset is in the prop's frame and has to be turned with it: an offset of 4 along
            // z on a prop at yaw 90 lands 4 m along +X.
            Rect2 t{toXZ(p.position) + rotateYaw(toXZ(p.trigger->offset), p.yaw),
                    {p.trigger->size.x * 0.5f, p.trigger->size.z * 0.5f},
                    p.yaw};
            if (rectsOverlap(t, coachAt(c.start)))
                return ctx.fail(f + ".trigger", "a coach at the start would already be in it");
        }
        // Only the path's points are tested. As the ground is convex, the straight lines between
        // them stay inside as well.
        if (p.type == PropType::Pedestrian)
            for (std::size_t k = 0; k < p.path.size(); ++k)
                if (!rectContains(ground, toXZ(p.path[k])))
                    return ctx.fail(f + ".path[" + std::to_string(k) + "]", "outside the course");
    }
    return true;
}

}  // namespace

Rect2 propRect(const PropDef& p) {
    return {toXZ(p.position), {p.size.x * 0.5f, p.size.z * 0.5f}, p.yaw};
}

// The part of a prop that stands in the way: a pusher's body, a lamp's post, a sign.
Rect2 solidRect(const PropDef& p) {
    // The post value is a half-width: 0.1 would stand for a post 0.2 m square. Kinds with a post
    // block only that much, however large their size; the others block their full size.
    if (const float post = propKind(p.type).post; post > 0)
        return {toXZ(p.position), {post, post}, p.yaw};
    return propRect(p);
}

Rect2 groundRect(const CourseDef& c) {
    // Rect2 holds half sizes, so 40 x 80 m becomes 20 and 40 around the origin.
    return {{0, 0}, c.groundSize * 0.5f, 0};
}

bool liftReaches(const PropDef& p, const DeckDef& d) {
    // Compares heights alone, with a tolerance for rounding: a lift at 0 with a rise of 3 reaches
    // a deck at 3.04 but not one at 3.1.
    return p.type == PropType::Lift && std::abs(p.position.y + p.rise - d.position.y) < 0.05f;
}

std::optional<GeometryFault> checkCourseGeometry(CourseDef& c) {
    Faults f;
    // The returned flag isn't needed, as an empty `first` already means that the course passed.
    // After a fault, props beyond the failing one may still be unnamed.
    validateGeometry(f, c);
    return f.first;
}

Vec2 toXZ(const Vec3& v) {
    return {v.x, v.z};
}

Vec2 rotateYaw(Vec2 local, float yawDeg) {
    // Positive yaw turns clockwise seen from above, matching the course files: (0, 1) at 90
    // degrees becomes (1, 0). The Vec2's y is world z here.
    float a = yawDeg * math::kDeg2Rad;
    float s = std::sin(a), co = std::cos(a);
    return {local.x * co + local.y * s, -local.x * s + local.y * co};
}

bool rectContains(const Rect2& r, Vec2 p, float margin) {
    // Turning the point back by the rectangle's yaw makes this a plain comparison along the local
    // axes. Points exactly on the edge count as inside, and the margin widens all four sides.
    Vec2 l = rotateYaw(p - r.centre, -r.yaw);
    return std::abs(l.x) <= r.half.x + margin && std::abs(l.y) <= r.half.y + margin;
}

bool rectsOverlap(const Rect2& a, const Rect2& b) {
    // Separating axes: the two local axes of each rectangle.
    const Rect2* rs[2] = {&a, &b};
    for (const Rect2* r : rs) {
        for (Vec2 axis : {rotateYaw({1, 0}, r->yaw), rotateYaw({0, 1}, r->yaw)}) {
            // Distance between the centres as seen along this axis; ra and rb are how far each
            // rectangle reaches from its centre along it.
            float d = std::abs(glm::dot(b.centre - a.centre, axis));
            float ra = 0, rb = 0;
            for (const Rect2* q : rs) {
                // Both half sides add to the reach. A square with half sides of 1, turned 45
                // degrees to the axis, reaches 0.71 + 0.71 = 1.41.
                float e = std::abs(glm::dot(rotateYaw({q->half.x, 0}, q->yaw), axis)) +
                          std::abs(glm::dot(rotateYaw({0, q->half.y}, q->yaw), axis));
                (q == &a ? ra : rb) = e;
            }
            // One axis with a gap proves them apart. Touching counts as apart: two squares 2 m
            // wide with centres 2 m apart give 2 >= 1 + 1.
            if (d >= ra + rb) return false;
        }
    }
    // For two rectangles in a plane these four axes are enough: if none shows a gap, they overlap.
    return true;
}

Rect2 footprint(const ObstacleDef& o) {
    return {toXZ(o.position), {o.size.x * 0.5f, o.size.z * 0.5f}, o.yaw};
}
Rect2 footprint(const DeckDef& d) {
    return {toXZ(d.position), d.size * 0.5f, d.yaw};
}
Rect2 goalRect(const GoalDef& g, bool bus) {
    return {toXZ(g.position), (bus ? g.busSize : g.size) * 0.5f, g.yaw};
}

int courseFloor(const CourseDef& c, const Vec3& p) {
    // Shifts the internal numbering for callers: -1 when no floor fits, 0 for the ground, and 1
    // for decks[0] onward.
    return floorOf(c, p) + 1;
}

}  // namespace ts
