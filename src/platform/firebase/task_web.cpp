// The browser build's task runner: the page has one thread, so jobs queue here and run from
// its event loop between frames (a "worker" is the page itself while it runs a job).
#include <emscripten.h>

#include <set>

#include "platform/firebase/task.h"

namespace ts::firebase {
namespace {

// A drain is scheduled with a raw pointer; one that outlives its runner finds it gone here.
std::set<const TaskRunner*>& liveRunners() {
    static std::set<const TaskRunner*> live;
    return live;
}

}  // namespace

TaskRunner::TaskRunner(int) {
    liveRunners().insert(this);
}

TaskRunner::~TaskRunner() {
    shutdown();
    liveRunners().erase(this);
}

bool TaskRunner::post(std::function<void()> job) {
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    if (jobs_.size() == 1 && busy_ == 0)
        emscripten_async_call(
            [](void* p) {
                auto* self = static_cast<TaskRunner*>(p);
                if (liveRunners().count(self) != 0) self->run();
            },
            this, 0);
    return true;
}

void TaskRunner::shutdown() {
    stopping_ = true;
    jobs_.clear();
}

bool TaskRunner::onWorkerThread() const {
    return busy_ > 0;
}

void TaskRunner::waitIdle() {
    if (busy_ == 0) run();
}

void TaskRunner::run() {
    ++busy_;
    while (!stopping_ && !jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        job();
    }
    --busy_;
}

}  // namespace ts::firebase
