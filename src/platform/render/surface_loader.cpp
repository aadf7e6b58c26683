#include "platform/render/surface_loader.h"

#include <algorithm>

#include "platform/render/textures.h"

namespace ts {

namespace {
// A set's layers from the cache (or painted), one after the other.
std::vector<std::uint8_t> gather(int size, std::size_t texelBytes, const std::string& cacheDir,
                                 void (*each)(int, const std::string&, const textures::LayerFn&)) {
    const auto side = static_cast<std::size_t>(size);
    const std::size_t layerBytes = side * side * texelBytes;
    std::vector<std::uint8_t> out(layerBytes * kSurfaceLayers);
    each(size, cacheDir, [&](int l, const std::uint8_t* t) {
        std::copy(
            t, t + layerBytes,
            out.begin() + static_cast<std::ptrdiff_t>(layerBytes * static_cast<std::size_t>(l)));
    });
    return out;
}
}  // namespace

SurfaceLoader::SurfaceLoader(int size, const std::string& cacheDir)
    : size_(std::max(size, 16)), reliefSize_(std::max(size / 2, 16)) {
#ifdef __EMSCRIPTEN__
    load(cacheDir);
#else
    worker_ = std::thread([this, cacheDir] { load(cacheDir); });
#endif
}

SurfaceLoader::~SurfaceLoader() {
#ifndef __EMSCRIPTEN__
    if (worker_.joinable()) worker_.join();
#endif
}

void SurfaceLoader::load(const std::string& cacheDir) {
    relief_ = gather(reliefSize_, 2, cacheDir, textures::eachReliefLayerKept);
    colour_ = gather(size_, 4, cacheDir, textures::eachLayerKept);
    ready_.store(true, std::memory_order_release);
}

}  // namespace ts
