#pragma once
// A small task system for the remote-configuration client: a pool of worker threads, and
// one-shot tasks whose continuations always run on a worker thread, never on the caller's.
//
// A task's state is shared between the producer (a Promise) and every Task copy. A
// continuation attached after the pool has shut down is dropped: at shutdown nobody is left to
// hear it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace ts::firebase {

class TaskRunner {
  public:
    explicit TaskRunner(int threads = 2);
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Queues a job; false (and the job dropped) once shut down.
    bool post(std::function<void()> job);
    // Stops taking jobs, drops the queued ones and joins the workers. Idempotent. Must not be
    // called from a worker.
    void shutdown();
    bool onWorkerThread() const;
    // Waits until the queue is empty and every worker is idle (tests).
    void waitIdle();

  private:
    void run();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> ids_;  // fixed after construction; read from any thread
    int busy_ = 0;
    bool stopping_ = false;
};

namespace detail {
struct Unit {};
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <class T>
struct TaskState {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Stored<T>> value;
    // Each is given the state when it runs rather than holding it: a task that never completes
    // (its job dropped at shutdown) must not keep itself alive through its own continuations.
    std::vector<std::function<void(const std::shared_ptr<TaskState>&)>> continuations;
    std::weak_ptr<TaskRunner> runner;
};
}  // namespace detail

template <class T>
class Promise;

template <class T>
class Task {
  public:
    Task() = default;

    bool valid() const { return state_ != nullptr; }
    bool isCompleted() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value();
    }
    // Blocks until complete or the time is up; true when complete.
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> d) const {
        if (!state_) return false;
        std::unique_lock lock(state_->mutex);
        return state_->cv.wait_for(lock, d, [&] { return state_->value.has_value(); });
    }
    // The result; call only once completed.
    const detail::Stored<T>& result() const {
        std::lock_guard lock(state_->mutex);
        return *state_->value;
    }

    // Runs `f(task)` on a worker thread once this task completes. Returns a task for f's
    // result.
    template <class F>
    auto continueWith(F f) -> Task<std::invoke_result_t<F, Task<T>>> {
        using R = std::invoke_result_t<F, Task<T>>;
        Promise<R> next(state_->runner);
        Task<R> out = next.task();
        auto job = [f = std::move(f),
                    next](const std::shared_ptr<detail::TaskState<T>>& s) mutable {
            Task<T> self(s);
            if constexpr (std::is_void_v<R>) {
                f(self);
                next.set();
            } else {
                next.set(f(self));
            }
        };
        bool runNow = false;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->value.has_value())
                runNow = true;
            else
                state_->continuations.push_back(std::move(job));
        }
        if (runNow) {
            if (auto r = state_->runner.lock())
                r->post([job = std::move(job), s = state_]() mutable { job(s); });
        }
        return out;
    }

  private:
    friend class Promise<T>;
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
class Promise {
  public:
    explicit Promise(std::weak_ptr<TaskRunner> runner)
        : state_(std::make_shared<detail::TaskState<T>>()) {
        state_->runner = std::move(runner);
    }
    Task<T> task() const { return Task<T>(state_); }

    template <class... A>
    void set(A&&... a) {
        std::vector<std::function<void(const std::shared_ptr<detail::TaskState<T>>&)>> next;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->value.has_value()) return;
            if constexpr (std::is_void_v<T>)
                state_->value.emplace();
            else
                state_->value.emplace(std::forward<A>(a)...);
            next.swap(state_->continuations);
        }
        state_->cv.notify_all();
        if (next.empty()) return;
        if (auto r = state_->runner.lock())
            for (auto& job : next)
                r->post([job = std::move(job), s = state_]() mutable { job(s); });
    }

  private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

}  // namespace ts::firebase
