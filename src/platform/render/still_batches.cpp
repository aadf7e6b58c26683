/*
 * Turns still renderers into instance records and keeps them in one GPU buffer per batch key,
 * rewritten only where something changed. During a frame place() and leave() merely note joins,
 * departures and material changes, in the batches and in the renderers' draw state. finish() then
 * settles the member lists and rebuilds a batch's buffer and ground cells, patches single records
 * or drops a batch left empty. sunView() has to come after finish(), since a rebuild makes new
 * cells whose light-space centres are not worked out yet.
 */
#include "platform/render/still_batches.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/gtc/matrix_access.hpp>

namespace ts::still {

// The fourth row of the matrix is dropped, so the placement must be affine, with 0 0 0 1 as its
// last row.
Instance makeInstance(const Material& mat, const Mat4& m) {
    Instance i;
    i.row0 = glm::row(m, 0);
    i.row1 = glm::row(m, 1);
    i.row2 = glm::row(m, 2);
    i.color = {mat.color.r, mat.color.g, mat.color.b, mat.color.a};
    i.emissive = {mat.emissive.r, mat.emissive.g, mat.emissive.b, 0};
    // w: the surface's texture layer + 1, negative for one stretched over the mesh; 0 none.
    const int layer = textures::layerOf(mat.surface);
    // Adding 1 keeps layer 0 apart from no texture: layer 0 is sent as 1, a stretched layer 9 as
    // -10.
    const float surface = layer < 0                    ? 0.0f
                          : textures::stretched(layer) ? -static_cast<float>(layer + 1)
                                                       : static_cast<float>(layer + 1);
    i.flags = {mat.flatShading ? 1.0f : 0.0f, mat.receivesShadows ? 1.0f : 0.0f,
               mat.unlit ? 1.0f : 0.0f, surface};
    return i;
}

// The margin covers the lookup's normal offset, a few tenths of a metre.
bool outsideSunMaps(const Vec3& c, float r, const SunMaps& maps) {
    if (!maps.on) return false;
    const float m = r + 1.0f;
    // With a layer spanning x from -10 to 10, a sphere at x = 12 of radius 0.5 has m = 1.5 and is
    // clear, as 10.5 > 10; at x = 11 only y could clear it.
    auto clear = [&](const Vec4& b) {
        return b.x > b.z || c.x + m < b.x || c.x - m > b.z || c.y + m < b.y || c.y - m > b.w;
    };
    return clear(maps.still) && clear(maps.moving);
}

Vec4 boundsOf(const Mesh& mesh, const Mat4& m) {
    const Vec3 center = Vec3(m * Vec4(mesh.boundsCenter(), 1));
    // The longest column is the largest axis scale, so without shear the sphere still encloses an
    // unevenly scaled mesh: scales 1, 3, 2 turn radius 2 into 6.
    const float scale =
        std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
    return {center, mesh.boundsRadius() * scale};
}

namespace {
// Renderers of one object fall back to their addresses, so equal sets of members sort alike and
// finish() can compare two lists element by element.
bool byObject(const MeshRenderer* a, const MeshRenderer* b) {
    const auto ia = a->gameObject().id(), ib = b->gameObject().id();
    return ia != ib ? ia < ib : a < b;
}
}  // namespace

void Batches::place(MeshRenderer& mr, std::uint64_t key) {
    auto& ds = mr.drawState();
    const bool joins = !ds.batched || ds.batchKey != key;
    // The old batch keeps the pointer for now; finish() removes it on seeing that batchKey has
    // changed.
    if (joins && ds.batched)
        if (Batch* old = find(ds.batchKey)) old->membersChanged = true;
    auto& slot = batches_[key];
    // The first renderer placed sets these fields for the whole batch; keyOf() gives equal keys
    // only to renderers that agree on them.
    if (!slot) {
        slot = std::make_unique<Batch>();
        slot->mesh = mr.mesh();
        const Material& mat = std::as_const(mr).material();
        slot->decal = mat.decal;
        slot->casts = mat.castsShadows && !mat.decal;
        slot->vertices = static_cast<GLsizei>(mr.mesh()->indices().size());
    }
    Batch& b = *slot;
    if (recollect_)
        b.next.push_back(&mr);
    else if (joins)
        b.members.push_back(&mr);
    // A join has the whole buffer rewritten, so a changed material needs a patch only when the
    // renderer was already a member.
    if (joins)
        b.membersChanged = true;
    else if (ds.dirty)
        b.patches.push_back(&mr);
    ds.batched = true;
    ds.batchKey = key;
}

void Batches::leave(MeshRenderer& mr) {
    auto& ds = mr.drawState();
    if (!ds.batched) return;
    if (Batch* b = find(ds.batchKey)) b->membersChanged = true;
    ds.batched = false;
}

bool Batches::finish() {
    bool castersChanged = false;
    for (auto it = batches_.begin(); it != batches_.end();) {
        Batch& b = *it->second;
        const std::uint64_t key = it->first;
        if (recollect_) {
            // Only this frame's renderers are certain to be alive: the old list is compared by
            // address, never read through.
            std::sort(b.next.begin(), b.next.end(), byObject);
            if (b.next != b.members) b.membersChanged = true;
            b.members.swap(b.next);
            b.next.clear();
        } else if (b.membersChanged) {
            std::erase_if(b.members, [key](MeshRenderer* m) {
                const auto& ds = m->drawState();
                return !ds.batched || ds.batchKey != key;
            });
            std::sort(b.members.begin(), b.members.end(), byObject);
        }
        // Checked before an empty batch is erased, so that losing the last caster is reported too.
        if (b.membersChanged && b.casts) castersChanged = true;
        if (b.members.empty()) {
            if (b.vbo) glDeleteBuffers(1, &b.vbo);
            it = batches_.erase(it);
            continue;
        }
        // A rebuild writes every record afresh and so covers the patches; patch() needs the slots
        // of the last rebuild, which hold only while the membership stands.
        if (b.membersChanged)
            rebuild(b);
        else if (!b.patches.empty())
            patch(b);
        b.patches.clear();
        b.membersChanged = false;
        ++it;
    }
    return castersChanged;
}

void Batches::rebuild(Batch& b) {
    struct Entry {
        std::int64_t cell;
        std::size_t order;  // index in members (object order)
        Vec4 sphere;
    };
    std::vector<Entry> entries;
    entries.reserve(b.members.size());
    for (std::size_t i = 0; i < b.members.size(); ++i) {
        const auto& ds = b.members[i]->drawState();
        const Vec4 s = boundsOf(*b.mesh, ds.world);
        const auto cx = static_cast<std::int64_t>(std::floor(s.x / kCell));
        const auto cz = static_cast<std::int64_t>(std::floor(s.z / kCell));
        // Each cell gets its own number as long as cz fits in 32 signed bits: x = -3, z = 20 gives
        // cx = -1, cz = 2.
        entries.push_back({cx * (std::int64_t{1} << 32) + cz, i, s});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& c) { return a.cell < c.cell; });
    scratch_.clear();
    b.cells.clear();
    Vec3 lo(0), hi(0);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        MeshRenderer& mr = *b.members[entries[k].order];
        auto& ds = mr.drawState();
        ds.slot = static_cast<std::uint32_t>(k);
        scratch_.push_back(makeInstance(std::as_const(mr).material(), ds.world));
        const Vec4& s = entries[k].sphere;
        const Vec3 c(s), r(s.w);
        if (k == 0 || entries[k].cell != entries[k - 1].cell) {
            b.cells.push_back({static_cast<std::uint32_t>(k), 0, Vec4(0), Vec3(0)});
            lo = c - r;
            hi = c + r;
        }
        lo = glm::min(lo, c - r);
        hi = glm::max(hi, c + r);
        Cell& cell = b.cells.back();
        ++cell.count;
        // The sphere goes round the box of the members' spheres: radius 1 at x = 0 and x = 4 gives
        // a box 6 by 2 by 2, centre x = 2 and radius about 3.3.
        cell.sphere = Vec4((lo + hi) * 0.5f, glm::length(hi - lo) * 0.5f);
    }
    b.sunView = Mat4(0);  // the new cells are not in the sun's view yet
    if (!b.vbo) glGenBuffers(1, &b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(Instance)),
                 scratch_.data(), GL_STATIC_DRAW);
}

// Only the records are written, not the cells' spheres, so this serves material changes and not a
// renderer that has moved.
void Batches::patch(Batch& b) {
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    for (MeshRenderer* mr : b.patches) {
        const auto& ds = mr->drawState();
        const Instance rec = makeInstance(std::as_const(*mr).material(), ds.world);
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(ds.slot * sizeof(Instance)),
                        sizeof(Instance), &rec);
    }
}

void Batches::sunView(const Mat4& view) {
    for (auto& [key, b] : batches_) {
        if (b->sunView == view) continue;
        for (Cell& c : b->cells) c.sunAt = Vec3(view * Vec4(Vec3(c.sphere), 1));
        b->sunView = view;
    }
}

// Needs the GL context. The renderers' batched flags stay set, so the next frame must recollect,
// or place() would see no join and add nobody.
void Batches::clear() {
    for (auto& [key, b] : batches_)
        if (b->vbo) glDeleteBuffers(1, &b->vbo);
    batches_.clear();
}

}  // namespace ts::still
