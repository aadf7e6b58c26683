#pragma once
// The surfaces' texture layers and their relief, read from the cache folder or painted off the
// frame's thread, so that the first frames need not wait for them: the renderer draws plain
// colours until they are here, then uploads them a layer at a time.

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace ts {

class SurfaceLoader {
  public:
    // Starts reading or painting the layers of `size` (colour) and their relief at half that
    // (16 at least), kept in `cacheDir` as textures::eachLayerKept keeps them. The browser build
    // has no threads: there they are all here when this returns.
    SurfaceLoader(int size, const std::string& cacheDir);
    ~SurfaceLoader();  // lets the work go on without waiting room, and waits for it
    SurfaceLoader(const SurfaceLoader&) = delete;
    SurfaceLoader& operator=(const SurfaceLoader&) = delete;

    int size() const { return size_; }
    int reliefSize() const { return reliefSize_; }
    // Every relief layer one after the other is here (they are small); colour layers follow.
    bool ready() const { return reliefReady_.load(std::memory_order_acquire); }
    const std::vector<std::uint8_t>& relief() const { return relief_; }
    // The next colour layer handed over, if one is waiting: the reader holds at most a couple
    // ahead of the upload, so the whole set never stands in memory beside the GL copy. A layer
    // can come again (a damaged cache file found at its end is painted anew): the later one
    // wins.
    bool next(int& layer, std::vector<std::uint8_t>& texels);
    // Every colour layer has been handed over and taken.
    bool done();

  private:
    void load(const std::string& cacheDir);
    void handOver(int layer, const std::uint8_t* texels);

    int size_, reliefSize_;
    std::vector<std::uint8_t> relief_;
    std::atomic<bool> reliefReady_{false};
    std::deque<std::pair<int, std::vector<std::uint8_t>>> waiting_;
    bool finished_ = false;  // every colour layer handed over
#ifndef __EMSCRIPTEN__
    bool leaving_ = false;  // the renderer is gone: no more waiting for room
    std::mutex m_;
    std::condition_variable room_;
    std::thread worker_;
#endif
};

}  // namespace ts
