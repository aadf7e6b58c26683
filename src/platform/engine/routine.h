#pragma once
// Waiting routines: C++20 coroutines that a component starts and the engine resumes.
//
//   Routine panelDelay() { co_await seconds(3); showCompletePanel(); }
//   startRoutine(panelDelay());
//
// A routine runs at once up to its first co_await. `seconds` counts scaled game time,
// `until` tests its condition once per frame (also while the time scale is 0), `nextFrame`
// resumes in the following frame and `endOfFrame` after this frame has been drawn. A routine
// belongs to the component that started it and ends with it.

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include "platform/engine/coroutine.h"

namespace ts {

enum class WaitKind : std::uint8_t { None, Seconds, Until, NextFrame, EndOfFrame };

class Routine {
  public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;          // scaled time, for Seconds
        std::uint64_t frame = 0;      // suspend frame, for NextFrame
        std::function<bool()> until;  // for Until

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    Handle release() { return std::exchange(h_, {}); }

  private:
    Handle h_;
};

// Identifies a started routine so that its owner can stop it.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

namespace detail {
double scaledNow();
std::uint64_t frameNow();
}  // namespace detail

struct WaitSeconds {
    double s;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        h.promise().wait = WaitKind::Seconds;
        h.promise().resumeAt = detail::scaledNow() + s;
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = WaitKind::Until;
        h.promise().until = std::move(pred);
    }
    void await_resume() const noexcept {}
};

struct WaitFrame {
    WaitKind kind;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        h.promise().wait = kind;
        h.promise().frame = detail::frameNow();
    }
    void await_resume() const noexcept {}
};

inline WaitSeconds seconds(double s) {
    return {s};
}
inline WaitUntil until(std::function<bool()> pred) {
    return {std::move(pred)};
}
inline WaitFrame nextFrame() {
    return {WaitKind::NextFrame};
}
inline WaitFrame endOfFrame() {
    return {WaitKind::EndOfFrame};
}

}  // namespace ts
