#pragma once
// The surfaces' texture layers and their relief, read from the cache folder or painted off the
// frame's thread, so that the first frames need not wait for them: the renderer draws plain
// colours until they are here, then uploads them a layer at a time.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <thread>
#endif

namespace ts {

class SurfaceLoader {
  public:
    // Starts reading or painting the layers of `size` (colour) and their relief at half that
    // (16 at least), kept in `cacheDir` as textures::eachLayerKept keeps them. The browser build
    // has no threads: there they are ready when this returns.
    SurfaceLoader(int size, const std::string& cacheDir);
    ~SurfaceLoader();  // waits for the work, if any is left
    SurfaceLoader(const SurfaceLoader&) = delete;
    SurfaceLoader& operator=(const SurfaceLoader&) = delete;

    int size() const { return size_; }
    int reliefSize() const { return reliefSize_; }
    bool ready() const { return ready_.load(std::memory_order_acquire); }
    // Valid once ready(): every layer one after the other.
    const std::vector<std::uint8_t>& colour() const { return colour_; }
    const std::vector<std::uint8_t>& relief() const { return relief_; }

  private:
    void load(const std::string& cacheDir);

    int size_, reliefSize_;
    std::vector<std::uint8_t> colour_, relief_;
    std::atomic<bool> ready_{false};
#ifndef __EMSCRIPTEN__
    std::thread worker_;
#endif
};

}  // namespace ts
