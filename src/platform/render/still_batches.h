#pragma once
// Internal to the GL renderer: instance records, and the still meshes' records kept on the GPU.
//
// A mesh renderer that has stood still for a while and is opaque (or an opaque decal) lives in
// a still batch: one instance buffer per mesh, pass and shadow casting, its records grouped by
// ground cell. The buffer is written when a renderer joins or leaves the batch, and a single
// record when a member's material changes; otherwise nothing of it is touched from frame to
// frame. Culling works on the cells, so a frame's cost follows the cells, not the renderers.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/render/gl.h"
#include "platform/render/render.h"

namespace ts::still {

// One mesh renderer as the lit and the shadow shaders read it.
struct Instance {
    Vec4 row0, row1, row2;
    Vec4 color;
    Vec4 emissive;
    Vec4 flags;
};
static_assert(sizeof(Instance) == 96);

Instance makeInstance(const Material& mat, const Mat4& world);

// World-space bounding sphere of a mesh placed by `world`.
Vec4 boundsOf(const Mesh& mesh, const Mat4& world);

// One instanced draw: `count` records from `first` in `vbo`.
struct Run {
    const MeshHandle* mesh;
    GLuint vbo;
    std::size_t first, count;
    bool additive;
    bool decal;
    std::uint8_t variant = 0;  // the lit program's draw variant (kLitVariants)
};

// The lit program's draw variants: 0 the full one, 1 open (wholly outside the sun's maps: no
// shadow taps).
inline constexpr int kLitVariants = 2;

// The light-space x, y rectangles (lo x, lo y, hi x, hi y) of the sun's two layers; an empty
// one (lo above hi) is no layer.
struct SunMaps {
    bool on = false;  // no shadows: no draw is told apart
    Vec4 still{1, 1, -1, -1}, moving{1, 1, -1, -1};
};
// Whether a sphere (light-space centre, radius) lies wholly outside both layers: its pixels
// look up no shadow (the lit shader gives them the unshadowed sun), so it may be drawn open.
bool outsideSunMaps(const Vec3& c, float r, const SunMaps& maps);

class Batches {
  public:
    static constexpr float kCell = 8.0f;  // metres of ground per cell

    Batches() = default;
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;
    ~Batches() { clear(); }

    // The batch a still, opaque renderer with this mesh and material belongs to.
    static std::uint64_t keyOf(const Mesh& mesh, const Material& mat) {
        return mesh.id() * 4 + (mat.decal ? 2u : 0u) + (mat.castsShadows && !mat.decal ? 1u : 0u);
    }

    // Once per frame, before place()/leave(): `recollect` when the live renderers changed
    // (every still renderer is then placed again, and members not placed this frame are gone).
    void begin(bool recollect) { recollect_ = recollect; }
    // `mr` is still and opaque this frame. Its world placement and mesh must be current.
    void place(MeshRenderer& mr, std::uint64_t key);
    // `mr` is no longer still, opaque or drawable.
    void leave(MeshRenderer& mr);
    // Writes what changed to the GPU. True when a shadow-casting batch gained or lost a member
    // (the cached shadow layer must be drawn again).
    bool finish();
    // The fast path of the gather: this renderer is held and nothing about it changed.
    bool holds(const MeshRenderer& mr) const {
        const auto& ds = mr.drawState();
        return ds.batched && !ds.stale && !ds.dirty && !recollect_;
    }

    struct Cell {
        std::uint32_t first, count;
        Vec4 sphere;  // world centre and radius of its records
        Vec3 sunAt;   // its centre in the sun's view (sunView())
    };
    struct Batch {
        MeshHandle mesh;
        bool decal = false, casts = false;
        std::vector<MeshRenderer*> members;  // by object id
        std::vector<MeshRenderer*> next;     // gathered anew on a recollecting frame
        std::vector<MeshRenderer*> patches;  // members whose material changed
        std::vector<Cell> cells;
        GLuint vbo = 0;
        GLsizei vertices = 0;  // per record, for merging runs across hidden cells
        bool membersChanged = true;
        Mat4 sunView{0};  // what the cells' sunAt were worked out with
    };
    const std::map<std::uint64_t, std::unique_ptr<Batch>>& all() const { return batches_; }

    // Runs for the cells of `b` that pass `keep(cell)`; neighbouring runs separated by a few
    // hidden records are merged into one draw (cheaper than another call), but never across a
    // cell that `apart(cell)` says is drawn otherwise. Returns the records of the kept cells.
    template <class Keep, class Apart>
    static std::size_t runs(const Batch& b, Keep keep, std::vector<Run>& out, Apart apart) {
        std::size_t kept = 0;
        bool open = false;
        std::size_t end = 0;
        for (const Cell& c : b.cells) {
            if (!keep(c)) {
                if (open && apart(c)) open = false;
                continue;
            }
            kept += c.count;
            const std::size_t gap = c.first - end;
            if (open && gap * static_cast<std::size_t>(std::max<GLsizei>(b.vertices, 1)) <=
                            kMergeVertices) {
                out.back().count = c.first + c.count - out.back().first;
            } else {
                out.push_back({&b.mesh, b.vbo, c.first, c.count, false, b.decal});
                open = true;
            }
            end = c.first + c.count;
        }
        return kept;
    }
    template <class Keep>
    static std::size_t runs(const Batch& b, Keep keep, std::vector<Run>& out) {
        return runs(b, keep, out, [](const Cell&) { return false; });
    }

    void clear();
    // Puts every cell's centre in the sun's view `view` (only where it turned or the cells
    // are new): the frame's culling against the sun's layers reads them.
    void sunView(const Mat4& view);

  private:
    // Hidden vertices worth shading to save a draw call (what one costs a software GL, about).
    static constexpr std::size_t kMergeVertices = 256;
    Batch* find(std::uint64_t key) {
        auto it = batches_.find(key);
        return it == batches_.end() ? nullptr : it->second.get();
    }
    void rebuild(Batch& b);
    void patch(Batch& b);

    std::map<std::uint64_t, std::unique_ptr<Batch>> batches_;
    std::vector<Instance> scratch_;
    bool recollect_ = true;
};

}  // namespace ts::still
