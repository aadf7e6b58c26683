#pragma once
// Work that must not hold up the frame: a detached thread on the desktop. The browser build has
// one thread, so there the job runs from the page's event loop right after the current frame.
// Either way the job owns everything it touches (share it, as the route hint does).

#include <functional>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <memory>
#else
#include <thread>
#endif

namespace ts {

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

}  // namespace ts
