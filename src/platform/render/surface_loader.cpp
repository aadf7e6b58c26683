/*
 * Gets the texture layers on a worker thread and passes them to the renderer through a short
 * queue. load() fills the whole relief buffer, publishes it with an atomic flag, then sends the
 * colour layers through handOver(), which blocks while the queue is full. next() takes them out in
 * order and wakes the worker. The mutex guards the queue, finished_ and leaving_.
 */
#include "platform/render/surface_loader.h"

#include <algorithm>

#include "platform/render/textures.h"

namespace ts {

namespace {
// Colour layers read ahead of the upload at most (each is size² x 4 bytes).
constexpr std::size_t kAhead = 2;
}  // namespace

SurfaceLoader::SurfaceLoader(int size, const std::string& cacheDir)
    : size_(std::max(size, 16)), reliefSize_(std::max(size / 2, 16)) {
#ifdef __EMSCRIPTEN__
    load(cacheDir);
#else
    // Started once every member exists, with its own copy of cacheDir, as the thread may outlast
    // the caller's string.
    worker_ = std::thread([this, cacheDir] { load(cacheDir); });
#endif
}

SurfaceLoader::~SurfaceLoader() {
#ifndef __EMSCRIPTEN__
    {
        std::lock_guard<std::mutex> lock(m_);
        leaving_ = true;
    }
    room_.notify_all();
    if (worker_.joinable()) worker_.join();
#endif
}

void SurfaceLoader::handOver(int layer, const std::uint8_t* texels) {
    const auto side = static_cast<std::size_t>(size_);
    // The texels must be copied, because keptLayers() reads the next layer into the same buffer.
    std::vector<std::uint8_t> copy(texels, texels + side * side * 4);
#ifndef __EMSCRIPTEN__
    std::unique_lock<std::mutex> lock(m_);
    room_.wait(lock, [this] { return leaving_ || waiting_.size() < kAhead; });
    if (leaving_) return;
#endif
    waiting_.emplace_back(layer, std::move(copy));
}

void SurfaceLoader::load(const std::string& cacheDir) {
    const auto rs = static_cast<std::size_t>(reliefSize_);
    const std::size_t reliefBytes = rs * rs * 2;
    relief_.resize(reliefBytes * kSurfaceLayers);
    textures::eachReliefLayerKept(reliefSize_, cacheDir, [&](int l, const std::uint8_t* t) {
        std::copy(t, t + reliefBytes,
                  relief_.begin() +
                      static_cast<std::ptrdiff_t>(reliefBytes * static_cast<std::size_t>(l)));
    });
    // Set only after the whole pass, since a damaged cache file makes layers come twice; relief_
    // must not change from here on.
    reliefReady_.store(true, std::memory_order_release);
    textures::eachLayerKept(size_, cacheDir, [&](int l, const std::uint8_t* t) { handOver(l, t); });
#ifndef __EMSCRIPTEN__
    std::lock_guard<std::mutex> lock(m_);
#endif
    finished_ = true;
}

bool SurfaceLoader::next(int& layer, std::vector<std::uint8_t>& texels) {
#ifndef __EMSCRIPTEN__
    std::unique_lock<std::mutex> lock(m_);
#endif
    if (waiting_.empty()) return false;
    layer = waiting_.front().first;
    texels = std::move(waiting_.front().second);
    waiting_.pop_front();
#ifndef __EMSCRIPTEN__
    lock.unlock();
    room_.notify_all();
#endif
    return true;
}

bool SurfaceLoader::done() {
#ifndef __EMSCRIPTEN__
    std::lock_guard<std::mutex> lock(m_);
#endif
    // Both are needed: the queue is also empty while the worker is busy with a layer, and layers
    // may still wait after it has finished.
    return finished_ && waiting_.empty();
}

}  // namespace ts
