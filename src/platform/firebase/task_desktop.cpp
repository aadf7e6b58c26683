/*
 * Runs posted jobs on a fixed set of threads. post() puts a job at the back of a queue and wakes
 * one worker, and each worker loops in run(), taking jobs from the front. The queue, the busy
 * count and the stop flag change only under the one mutex, which is released while a job runs, so
 * a job may itself post more.
 */
#include "platform/firebase/task.h"

namespace ts::firebase {

TaskRunner::TaskRunner(int threads) {
    if (threads < 1) threads = 1;
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
    for (const auto& t : threads_) ids_.push_back(t.get_id());
}

TaskRunner::~TaskRunner() {
    if (onWorkerThread()) {
        // The last owner let go from inside a job: a worker cannot join itself.
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();
        }
        cv_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.detach();
        return;
    }
    shutdown();
}

bool TaskRunner::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
}

void TaskRunner::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

bool TaskRunner::onWorkerThread() const {
    for (const auto& id : ids_)
        if (id == std::this_thread::get_id()) return true;
    return false;
}

void TaskRunner::waitIdle() {
    std::unique_lock lock(mutex_);
    // Shutdown also ends the wait, and then a job may still be running.
    idleCv_.wait(lock, [&] { return stopping_ || (jobs_.empty() && busy_ == 0); });
}

void TaskRunner::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted under the same lock as the pop, so waitIdle() cannot see an empty queue and no
        // busy worker while a job is in hand.
        ++busy_;
        lock.unlock();
        job();
        job = nullptr;  // captured state goes here, outside the lock
        lock.lock();
        --busy_;
        if (jobs_.empty() && busy_ == 0) idleCv_.notify_all();
    }
    idleCv_.notify_all();
}

}  // namespace ts::firebase
