#pragma once
// The level scene's course builder: one course file's definition as scene objects (ground,
// decks, obstacles, props, decoration, the goal and the start). Each obstacle and prop kind has
// its builder in a table here, next to the kinds' rows in content/course_kinds.h.

#include <optional>
#include <string>

#include "content/course.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/render/render.h"

namespace ts {

struct BuiltCourse {
    GameObject* root = nullptr;
    GameObject* start = nullptr;
    GameObject* spawn = nullptr;   // where the dancer appears
    GameObject* effect = nullptr;  // the level's own celebration (levels 1 to 15)
    std::string error;             // why the file was refused
    std::optional<CameraHint> camera;
};

// Builds level `level` (0-based) from `r`; a refused file leaves an empty ground and `error`.
// The bays are sized for `vehicle`.
BuiltCourse buildCourse(Engine& e, int level, const CourseResult& r, int vehicle);

// A course the level does not start with: its file is read, checked and built the first time
// its root is shown. Until then the level's lists hold its start point and dancer spawn as
// bare placements, which then take the built course's places.
class CourseOnDemand : public Component {
  public:
    TS_COMPONENT(CourseOnDemand)
    int level = 0;
    int vehicle = 0;
    Handle<GameObject> start, spawn, effect;

    void awake() override;
};

// A course built by its CourseOnDemand: for now its root, start point and dancer spawn.
BuiltCourse courseOnDemand(Engine& e, int level, int vehicle);

// A celebration effect per level for the first fifteen: confetti, sparks or fireworks in turn.
GameObject& levelEffect(Engine& e, GameObject& parent, int level, const Vec3& at);

// A placed empty object, and a child with one mesh of its own material: the pieces every part
// of the level scene dresses its objects with.
GameObject& node(Engine& e, GameObject* parent, const std::string& name,
                 const Vec3& pos = {0, 0, 0}, float yaw = 0);
MeshRenderer& mesh(Engine& e, GameObject& parent, const std::string& name, const MeshHandle& m,
                   const Vec3& pos, const Vec3& scale, const Color& color,
                   const Vec3& euler = {0, 0, 0});

// One animated property of the object at `path` (empty: the animated object itself).
AnimTrack track(std::string path, AnimTrack::Property p, std::vector<Keyframe> keys,
                bool smooth = true);

}  // namespace ts
