/*
 * Carries ad callbacks from the threads that produce them to the one that drains them, and turns
 * errors, responses and ad kinds into text. Callers append closures with post; drain takes the
 * whole list in one step and runs it in posting order. The mutex guards only the list and is not
 * held while a handler runs.
 */
#include "platform/ads/ads.h"

#include <fmt/format.h>

namespace ts::ads {

// Takes the constructing thread as the main thread, so the queue has to be created there for
// onMainThread to answer correctly.
AdEventQueue::AdEventQueue() : mainThread_(std::this_thread::get_id()) {
}

void AdEventQueue::post(std::function<void()> event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void AdEventQueue::drain() {
    // Swapping empties events_ under the lock and lets the handlers run after its release. A
    // handler that posts would otherwise lock the same non-recursive mutex twice.
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(events_);
    }
    for (auto& e : batch)
        if (e) e();
}

std::size_t AdEventQueue::pending() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

std::string AdError::text() const {
    return fmt::format("Code: {}, Message: {}", code, message);
}

std::string ResponseInfo::text() const {
    // Doubled braces are fmt's escape for literal ones: id 7 and adapter A give "{ ResponseId: 7,
    // Adapter: A }".
    return fmt::format("{{ ResponseId: {}, Adapter: {} }}", responseId, adapter);
}

const char* errorName(InitializationError e) {
    switch (e) {
        case InitializationError::UNKNOWN:
            return "UNKNOWN";
        case InitializationError::INTERNAL_ERROR:
            return "INTERNAL_ERROR";
        case InitializationError::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case InitializationError::AD_BLOCKER_DETECTED:
            return "AD_BLOCKER_DETECTED";
    }
    // Reached only by a number outside the enumerators, which an enum over int32_t can hold.
    return "UNKNOWN";
}

const char* errorName(LoadError e) {
    switch (e) {
        case LoadError::UNKNOWN:
            return "UNKNOWN";
        case LoadError::INITIALIZE_FAILED:
            return "INITIALIZE_FAILED";
        case LoadError::INTERNAL_ERROR:
            return "INTERNAL_ERROR";
        case LoadError::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case LoadError::NO_FILL:
            return "NO_FILL";
        case LoadError::TIMEOUT:
            return "TIMEOUT";
    }
    return "UNKNOWN";
}

const char* errorName(ShowError e) {
    switch (e) {
        case ShowError::UNKNOWN:
            return "UNKNOWN";
        case ShowError::NOT_INITIALIZED:
            return "NOT_INITIALIZED";
        case ShowError::NOT_READY:
            return "NOT_READY";
        case ShowError::VIDEO_PLAYER_ERROR:
            return "VIDEO_PLAYER_ERROR";
        case ShowError::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case ShowError::NO_CONNECTION:
            return "NO_CONNECTION";
        case ShowError::ALREADY_SHOWING:
            return "ALREADY_SHOWING";
        case ShowError::INTERNAL_ERROR:
            return "INTERNAL_ERROR";
        case ShowError::TIMEOUT:
            return "TIMEOUT";
    }
    return "UNKNOWN";
}

const char* kindName(ScreenAd::Kind kind) {
    switch (kind) {
        case ScreenAd::Kind::Banner:
            return "banner";
        case ScreenAd::Kind::MediumRectangle:
            return "medium-rect";
        case ScreenAd::Kind::FullScreen:
            return "full-screen";
    }
    return "banner";
}

}  // namespace ts::ads
