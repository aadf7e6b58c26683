#pragma once
// The surfaces' textures, drawn in code: every layer is made from fixed seeds, so the same size
// gives the same bytes on every machine and every run. They tile seamlessly.
//
// A layer is a detail map multiplied onto the material's colour (its texels average about half
// grey, and the lit shader doubles them), so a tinted material keeps its tint and gains grain,
// joints and wear. The alpha channel says where the material's emissive shows (a facade's
// windows glow at night, its walls do not); on the Shade layer, drawn stretched over a decal,
// it is the decal's coverage instead (soft contact darkening under cars and along walls).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ts {

enum class Surface : std::uint8_t {
    None,  // plain colour
    Asphalt,
    Concrete,
    Paint,
    Kerb,
    Grass,
    Metal,
    Glass,
    Facade,
    Water,
    Shade,
};
inline constexpr int kSurfaceLayers = 10;  // every Surface but None

namespace textures {

// The texture layer of a surface (0-based), -1 for None.
inline int layerOf(Surface s) {
    return static_cast<int>(s) - 1;
}
// Metres per repeat in the world, by layer (walls and floors alike; Shade is stretched over its
// decal instead).
float tileMetres(int layer);
// Whether a layer is stretched over its mesh (the Shade layer) rather than laid in world space.
bool stretched(int layer);

// One layer, size × size RGBA8 texels (size a power of two, 16 at least).
std::vector<std::uint8_t> make(Surface s, int size);
// All layers one after the other (what the renderer uploads once, then lets go of).
std::vector<std::uint8_t> all(int size);
// all(size), kept in `cacheDir` between runs of the same build of the game (empty: not kept).
// A file another build wrote, or one that is short, damaged or not ours, is painted anew and
// written again; the bytes are the same either way.
std::vector<std::uint8_t> allKept(int size, const std::string& cacheDir);
// The same layers handed to `fn` one at a time (layer, its texels), read from the kept file a
// layer at a time: what the renderer uploads without holding them all. A file found damaged at
// its end has every layer handed over again, painted.
using LayerFn = std::function<void(int layer, const std::uint8_t* texels)>;
void eachLayerKept(int size, const std::string& cacheDir, const LayerFn& fn);

// A layer's relief, size × size texels of two bytes: the slope of its height along u and v
// (128: flat), the height being the layer's own painting (dark grooves, joints, seams and window
// recesses lie low; stones and grain stand up) scaled by how deep the material's relief is.
// Paint, glass and the Shade layer are flat. The lit shader tilts the normal by it where the
// preset has textures.
std::vector<std::uint8_t> makeRelief(Surface s, int size);
std::vector<std::uint8_t> allRelief(int size);
void eachReliefLayerKept(int size, const std::string& cacheDir, const LayerFn& fn);
// FNV-1a 64 of a layer's bytes: what the tests pin.
std::uint64_t hash(const std::vector<std::uint8_t>& texels);

}  // namespace textures
}  // namespace ts
