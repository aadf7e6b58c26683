// The course loader refuses every broken or inconsistent file with "FILE: FIELD: reason" and
// never throws, whatever it is given.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "content/course.h"
#include "content/course_grid.h"
#include "content/course_reader.h"

namespace ts {
namespace {

using nlohmann::json;

// A small valid course: a 40 x 80 lot, the start at the south end, the goal at the north, a
// wall across the middle with a wide gap, a lift up to a deck and one of each other prop.
json validCourse() {
    // The bad cases below address obstacles, props and decoration by index, so add new entries at
    // the end of a list. The numbers depend on each other as well: the lift is 17 m long and
    // centred at z = 11.5, so it runs from z = 3 to 20, where the deck (centre 30, depth 20)
    // begins, and its rise of 5 is the deck's height. Moving one of them means moving the others.
    return json::parse(R"({
      "name": "Fixture", "levelNo": 4, "difficulty": 2,
      "ground": {"size": [40, 80], "theme": "asphalt"},
      "start": {"position": [0, 0, -30], "yaw": 0},
      "goal": {"position": [0, 0, 25], "yaw": 0, "size": [3.2, 7], "busSize": [5, 15]},
      "decks": [{"position": [14, 5, 30], "size": [12, 20]}],
      "obstacles": [
        {"type": "wall", "position": [-12, 0, 0], "yaw": 90, "size": [0.5, 1.2, 16]},
        {"type": "cone", "position": [8, 0, 0]}
      ],
      "props": [
        {"type": "lift", "position": [14, 0, 11.5], "size": [7, 0.4, 17], "rise": 5,
         "duration": 6, "trigger": {"offset": [0, 0, 6], "size": [6, 3, 3]}},
        {"type": "gate", "position": [0, 0, 10], "size": [8, 1.2, 0.3], "style": "arm",
         "openTime": 1.5, "trigger": {"offset": [0, 0, -10], "size": [8, 3, 4]}},
        {"type": "traffic_light", "position": [5, 0, 10], "timer1": 15},
        {"type": "color_cycler", "position": [-10, 0, 30], "size": [3, 2, 0.3],
         "colors": [[1, 0, 0, 1], "#00ff00", "blue"], "lerpTime": 2},
        {"type": "pedestrian", "path": [[-5, 0, 5], [5, 0, 5]], "speed": 1.2},
        {"type": "pusher", "position": [-15, 0, -10], "yaw": 90, "size": [1.6, 1.6, 1.6],
         "thrust": 3000, "mass": 20, "travel": 5, "trigger": {"offset": [0, 0, 15], "size": [3, 3, 10]}},
        {"type": "set_piece", "position": [-10, 0, 20], "size": [6, 0.3, 6],
         "trigger": {"size": [3, 3, 3]}, "keyframes": [{"t": 0}, {"t": 2, "yaw": 90}],
         "events": [{"t": 2, "call": "UnChild"}], "carriesPlayer": true},
        {"type": "box_offset", "position": [0, 0, -10], "trigger": {"size": [8, 2, 2]}}
      ],
      "decoration": [
        {"type": "line", "from": [0, 0, -20], "to": [0, 0, 20], "color": "yellow"},
        {"type": "arrow", "position": [0, 0, -15], "yaw": 0},
        {"type": "tree", "position": [-18, 0, -35]}
      ],
      "camera": {"distance": 7, "height": 8}
    })");
}

// The edited JSON goes back to text first, so each case passes through the reader from raw
// characters on. The second argument is the file name that every message must start with.
CourseResult parse(const json& j) {
    return parseCourse(j.dump(), "test.json");
}

TEST(CourseLoader, ReadsAValidCourseWithEveryKindOfProp) {
    CourseResult r = parse(validCourse());
    ASSERT_TRUE(r.ok()) << r.error;
    const CourseDef& c = *r.course;
    EXPECT_EQ(c.name, "Fixture");
    EXPECT_EQ(c.levelNo, 4);
    EXPECT_EQ(c.groundSize, Vec2(40, 80));
    EXPECT_EQ(c.start.position, Vec3(0, 0, -30));
    ASSERT_EQ(c.obstacles.size(), 2u);
    // The cone in the fixture gives no size.
    EXPECT_EQ(c.obstacles[1].size, Vec3(0.45f, 0.75f, 0.45f)) << "a cone takes its default size";
    ASSERT_EQ(c.props.size(), 8u);
    EXPECT_EQ(c.props[0].name, "lift0") << "unnamed props are named after type and index";
    ASSERT_EQ(c.props[3].colors.size(), 3u);
    // The fixture writes its three colours as an array, a hex text and a name; this one is the hex
    // text "#00ff00".
    EXPECT_EQ(c.props[3].colors[1], (Color{0, 1, 0, 1}));
    EXPECT_EQ(c.props[4].position, Vec3(-5, 0, 5)) << "a pedestrian starts where its path does";
    // Vehicle 0 is measured against the goal's size, vehicle 6 against its busSize.
    EXPECT_EQ(c.goalSizeFor(0), Vec2(3.2f, 7));
    EXPECT_EQ(c.goalSizeFor(6), Vec2(5, 15));
    ASSERT_TRUE(c.camera && c.camera->distance);
    EXPECT_FLOAT_EQ(*c.camera->distance, 7);
    EXPECT_TRUE(checkRoute(c, kRouteClearance).ok);
}

// One way to spoil the valid course: change edits a fresh copy in place, and what labels the case
// when it fails.
struct BadCase {
    const char* what;
    std::function<void(json&)> change;
    const char* expected;  // the whole message must start with this
};

// Each change should break one rule only, or another check may answer first with a different
// message. Expected texts may stop early, for instance before a limit or the value found, because
// only the start of the message is compared.
const BadCase kBadCases[] = {
    {"missing field", [](json& j) { j.erase("goal"); }, "test.json: goal: missing"},
    {"missing nested field", [](json& j) { j["start"].erase("yaw"); },
     "test.json: start.yaw: missing"},
    {"wrong type", [](json& j) { j["levelNo"] = "five"; },
     "test.json: levelNo: expected a whole number, found a text"},
    {"fraction for a whole number", [](json& j) { j["levelNo"] = 4.5; },
     "test.json: levelNo: expected a whole number"},
    {"level out of range", [](json& j) { j["levelNo"] = 30; },
     "test.json: levelNo: must be from 0 to 29, is 30"},
    {"huge coordinate", [](json& j) { j["start"]["position"][2] = 1e30; },
     "test.json: start.position[2]: must be from -1000 to 1000"},
    {"vector of the wrong length",
     [](json& j) {
         // Two numbers in braces become a JSON array of length 2, one short of a position.
         j["start"]["position"] = {1, 2};
     },
     "test.json: start.position: expected an array of 3 numbers"},
    {"zero size", [](json& j) { j["goal"]["size"][0] = 0; },
     "test.json: goal.size[0]: must be from"},
    {"negative size", [](json& j) { j["obstacles"][0]["size"][2] = -3; },
     "test.json: obstacles[0].size[2]: must be from"},
    {"unknown field", [](json& j) { j["goal"]["sise"] = 1; },
     "test.json: goal.sise: unknown field"},
    {"unknown theme", [](json& j) { j["ground"]["theme"] = "lava"; },
     "test.json: ground.theme: unknown theme \"lava\""},
    {"goal inside an obstacle",
     [](json& j) {
         // A braced list of pairs that each begin with a text becomes a JSON object. The fixture
         // already has two obstacles, so the new one is obstacles[2], and its centre is the goal's
         // own position.
         j["obstacles"].push_back(
             {{"type", "building"}, {"position", {0, 0, 25}}, {"size", {4, 4, 4}}});
     },
     "test.json: goal.position: goal inside obstacles[2] (building)"},
    {"goal bay over an obstacle",
     [](json& j) {
         // At x = 2.3 the bollard's centre is outside the car bay, which reaches 1.6 m to each
         // side, but inside the 5 m wide bus bay, which reaches 2.5 m. That is why the message
         // names busSize and not size.
         j["obstacles"].push_back({{"type", "bollard"}, {"position", {2.3, 0, 30}}});
     },
     "test.json: goal.busSize: goal bay overlaps obstacles[2] (bollard)"},
    {"goal outside the course",
     [](json& j) {
         // The lot is 80 m long and centred on the origin, so it ends at z = 40.
         j["goal"]["position"] = {0, 0, 50};
     },
     "test.json: goal.position: goal outside the course"},
    {"bus bay too small",
     [](json& j) {
         // Both numbers are below the minimum of 4.5 x 14.
         j["goal"]["busSize"] = {4, 12};
     },
     "test.json: goal.busSize: a bus bay must be at least 4.5 x 14 m"},
    {"start outside the course",
     [](json& j) {
         // The lot is 40 m wide, so it ends at x = 20.
         j["start"]["position"] = {30, 0, 0};
     },
     "test.json: start.position: start outside the course"},
    {"start inside an obstacle",
     [](json& j) {
         // This is the exact centre of the wall.
         j["start"]["position"] = {-12, 0, 0};
     },
     "test.json: start.position: start inside obstacles[0] (wall)"},
    {"coach at the start touching an obstacle",
     [](json& j) {
         // The wall is turned by 90 degrees, so it runs along X from -20 to -4 and is only 0.25 m
         // deep on either side of z = 0. The start point is therefore 1.75 m clear of its face and
         // not inside it, but a coach centred there and facing along Z still reaches the wall.
         // This keeps the case apart from the one above.
         j["start"]["position"] = {-10.5, 0, 2};
     },
     "test.json: start.position: a coach at the start would touch obstacles[0] (wall)"},
    {"start floating", [](json& j) { j["start"]["position"][1] = 3; },
     "test.json: start.position: start floats"},
    {"unknown obstacle type", [](json& j) { j["obstacles"][0]["type"] = "tank"; },
     "test.json: obstacles[0].type: unknown obstacle type \"tank\""},
    {"wall without size", [](json& j) { j["obstacles"][0].erase("size"); },
     "test.json: obstacles[0].size: missing"},
    {"unknown prop type", [](json& j) { j["props"][2]["type"] = "elevator"; },
     "test.json: props[2].type: unknown prop type \"elevator\" (known: lift, gate, set_piece, "
     "pusher, "
     "pedestrian, traffic_light, color_cycler, box_offset)"},
    {"field of another prop type", [](json& j) { j["props"][2]["thrust"] = 5; },
     "test.json: props[2].thrust: unknown field"},
    {"lift with no deck to reach", [](json& j) { j["props"][0]["rise"] = 7; },
     "test.json: props[0].rise: no deck at 7 m for the lift to reach"},
    {"lift hanging off the ground",
     [](json& j) {
         // The platform is 7 m wide, so centred at x = 18 it reaches x = 21.5, past the lot's edge
         // at 20.
         j["props"][0]["position"] = {18, 0, 11.5};
     },
     "test.json: props[0].position: the lift platform stands off its floor"},
    {"lift too small for the coach",
     [](json& j) {
         // The rise is unchanged and still matches the deck, so the platform's size is what gets
         // refused.
         j["props"][0]["size"] = {4, 0.4, 10};
     },
     "test.json: props[0].size: a lift platform of 4 x 10 m can't carry the coach"},
    {"gate without trigger", [](json& j) { j["props"][1].erase("trigger"); },
     "test.json: props[1].trigger: missing"},
    {"gate narrower than a lane", [](json& j) { j["props"][1]["size"][0] = 4; },
     "test.json: props[1].size: a gate narrower than a 5 m lane"},
    {"unknown gate style", [](json& j) { j["props"][1]["style"] = "drawbridge"; },
     "test.json: props[1].style: unknown gate style \"drawbridge\""},
    {"traffic light timer past its cycle", [](json& j) { j["props"][2]["timer1"] = 20; },
     "test.json: props[2].timer1: must be from 0.01 to 15, is 20"},
    {"no colours to cycle", [](json& j) { j["props"][3]["colors"] = json::array(); },
     "test.json: props[3].colors: needs at least 1 entries"},
    {"colour index past the list", [](json& j) { j["props"][3]["colorIndex"] = 3; },
     "test.json: props[3].colorIndex: must be from 0 to 2, is 3"},
    {"colour channel above 1", [](json& j) { j["props"][3]["colors"][0][0] = 2; },
     "test.json: props[3].colors[0][0]: must be from 0 to 1, is 2"},
    {"pedestrian with one point",
     [](json& j) {
         // The outer list holds a single point, one fewer than a path needs.
         j["props"][4]["path"] = {{0, 0, 0}};
     },
     "test.json: props[4].path: needs at least 2 entries"},
    {"pusher without thrust", [](json& j) { j["props"][5].erase("thrust"); },
     "test.json: props[5].thrust: missing"},
    {"keyframes out of order", [](json& j) { j["props"][6]["keyframes"][1]["t"] = 0; },
     "test.json: props[6].keyframes[1].t: keyframe times must rise"},
    {"unknown animation call", [](json& j) { j["props"][6]["events"][0]["call"] = "Explode"; },
     "test.json: props[6].events[0].call: unknown operation \"Explode\""},
    {"carried vehicle never let go", [](json& j) { j["props"][6]["events"] = json::array(); },
     "test.json: props[6].events: a set piece that carries the vehicle must let it go"},
    {"trigger under the waiting vehicle",
     [](json& j) {
         // The offset counts from the gate at z = 10, so the trigger's centre lands at z = -28.
         // With a depth of 4 it covers z = -30 to -26, which takes in the start at z = -30.
         j["props"][1]["trigger"]["offset"] = {0, 0, -38};
     },
     "test.json: props[1].trigger: a coach at the start would already be in it"},
    {"lamp post in the goal bay",
     [](json& j) {
         // The goal bay is centred on x = 0, z = 25, so a post at x = 1, z = 28 stands inside the
         // car bay as well as the bus bay.
         j["props"][2]["position"] = {1, 0, 28};
     },
     "test.json: props[2].position: a traffic_light in the goal bay"},
    {"two props of one name",
     [](json& j) {
         // The later of the two props is the one reported, and the message points back to the
         // earlier one.
         j["props"][0]["name"] = "same";
         j["props"][1]["name"] = "same";
     },
     "test.json: props[1].name: \"same\" is already used by props[0]"},
    {"unknown decoration", [](json& j) { j["decoration"][0]["type"] = "statue"; },
     "test.json: decoration[0].type: unknown decoration type \"statue\""},
    {"bad colour text", [](json& j) { j["decoration"][0]["color"] = "#12345"; },
     "test.json: decoration[0].color: unknown colour \"#12345\""},
    {"too many obstacles",
     [](json& j) {
         // Together with the fixture's two this makes 1102 obstacles, over the limit of 1024. All
         // the new ones are copies of the cone.
         for (int i = 0; i < 1100; ++i) j["obstacles"].push_back(j["obstacles"][1]);
     },
     "test.json: obstacles: more than 1024 entries"},
    {"not an object",
     [](json& j) {
         // This replaces the whole document, so there is no field to name and the message says
         // (file) instead.
         j = json::array({1, 2});
     },
     "test.json: (file): expected an object, found an array"},
};

TEST(CourseLoader, RefusesEachBadInputNamingFileFieldAndReason) {
    for (const BadCase& c : kBadCases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        json j = validCourse();
        c.change(j);
        CourseResult r = parse(j);
        EXPECT_FALSE(r.ok()) << c.what;
        // rfind with position 0 can match only at the very start, so it returns 0 when the message
        // begins with the expected text and npos otherwise.
        EXPECT_EQ(r.error.rfind(c.expected, 0), 0u)
            << c.what << "\n  expected: " << c.expected << "\n  got:      " << r.error;
    }
}

TEST(CourseLoader, RefusesBrokenText) {
    struct Text {
        std::string text;
        const char* expected;
    };
    // Several of these depend on the order of the checks. The oversized text is all blanks, so its
    // size has to be tested before the empty-file rule could claim it. The 100000 brackets must be
    // stopped by the depth limit and not followed down. The repeated "rise" is reported although
    // the course lacks nearly every required field. In the last text an escaped NUL inside a
    // string comes before the deep nesting and must not end the scan early.
    const Text cases[] = {
        {"", "x.json: (file): empty file"},
        {"  \n\t ", "x.json: (file): empty file"},
        {"{\n  \"name\": \"a\",\n  oops\n}", "x.json: (file): not valid JSON at line 3, column 3"},
        {"{\"name\": NaN}", "x.json: (file): not valid JSON at line 1"},
        {"{\"levelNo\": 1e999}", "x.json: (file): not valid JSON: a number too large"},
        {std::string(100000, '['), "x.json: (file): nested deeper than 16 levels"},
        {R"({"props": [{"type": "gate"}, {"type": "lift", "rise": 1, "rise": 2}]})",
         "x.json: props[1].rise: given twice"},
        {std::string(kCourseMaxBytes + 1, ' '), "x.json: (file): larger than"},
        {"{\"name\": \"\\u0000\", \"x\": [" + std::string(20, '{'),
         "x.json: (file): nested deeper"},
    };
    for (const Text& t : cases) {
        CourseResult r = parseCourse(t.text, "x.json");
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error.rfind(t.expected, 0), 0u)
            << "expected: " << t.expected << "\ngot:      " << r.error;
    }
}

TEST(CourseLoader, NamesAFileThatCannotBeOpened) {
    CourseResult r = loadCourse("/nonexistent/course.json");
    EXPECT_FALSE(r.ok());
    // The whole message is compared here, not just its start.
    EXPECT_EQ(r.error, "/nonexistent/course.json: (file): cannot be opened");
}

// Cut, flipped and spliced copies of a real course: the loader answers each with a course or
// a message that starts with the file's name, and never throws.
TEST(CourseLoader, SurvivesMangledFiles) {
    std::ifstream in(std::string(TS_SOURCE_DIR) + "/assets/courses/30.json");
    ASSERT_TRUE(in.is_open());
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fixed seed gives the same mangled files on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Mostly characters that mean something in JSON: brackets, quotes, digits, signs and the
    // letters of true, false and null. A control byte and a byte that is never valid in UTF-8 are
    // there too. Indexing by sizeof junk - 1 leaves out the closing NUL.
    const char junk[] = "{}[]\",:0123456789.eE-+ntfaluers\\ \n\x01\xff";
    int refused = 0;
    for (int i = 0; i < 600; ++i) {
        std::string s = original;
        int edits = 1 + static_cast<int>(rng() % 4);
        // Erasing can empty the text, and the modulo below needs a size above zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            std::size_t at = rng() % s.size();
            switch (rng() % 3) {
                case 0:
                    s[at] = junk[rng() % (sizeof junk - 1)];
                    break;
                case 1:
                    // Removes 1 to 40 characters; erase stops at the end of the string if fewer
                    // are left.
                    s.erase(at, 1 + rng() % 40);
                    break;
                default:
                    s.insert(at, 1, junk[rng() % (sizeof junk - 1)]);
                    break;
            }
        }
        // Every fiftieth copy, 12 of the 600, is also cut off at a random point, like a file that
        // was only partly written.
        if (i % 50 == 0) s.resize(rng() % s.size());
        // Declared outside the macro so that the result can still be examined after the call.
        CourseResult r;
        ASSERT_NO_THROW(r = parseCourse(s, "m.json"));
        // An accepted copy is fine too, since an edit may land somewhere harmless, such as inside
        // a name.
        if (!r.ok()) {
            ++refused;
            EXPECT_EQ(r.error.rfind("m.json: ", 0), 0u) << r.error;
        }
    }
    // More than half must be refused. Otherwise the edits would hardly be testing the error paths.
    EXPECT_GT(refused, 300);
}

}  // namespace
}  // namespace ts
