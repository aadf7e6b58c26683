#pragma once
// Work off the frame's thread. The browser build has one thread: there background work runs
// from the page's event loop right after the current frame, and work for every core runs once.

#include <functional>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <memory>
#else
#include <algorithm>
#include <thread>
#include <vector>
#endif

namespace ts {

// Work that must not hold up the frame: a detached thread on the desktop. The job owns
// everything it touches (share it, as the route hint does).
inline void runInBackground(std::function<void()> job) {
#ifdef __EMSCRIPTEN__
    emscripten_async_call(
        [](void* p) {
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
            (*f)();
        },
        new std::function<void()>(std::move(job)), 0);
#else
    std::thread(std::move(job)).detach();
#endif
}

// Runs `work` on up to `most` cores at once (this thread being one) and returns once every copy
// has returned; the copies share out the work themselves.
inline void runOnCores(unsigned most, const std::function<void()>& work) {
#ifdef __EMSCRIPTEN__
    (void)most;
    work();
#else
    const unsigned cores = std::max(1u, std::min(most, std::thread::hardware_concurrency()));
    std::vector<std::jthread> helpers;
    for (unsigned k = 1; k < cores; ++k) helpers.emplace_back(work);
    work();
#endif
}

}  // namespace ts
