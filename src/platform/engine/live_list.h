#pragma once
// Components of one kind that are live (enabled, on an object active in the hierarchy), kept
// by the components themselves: they join in onEnable and leave in onDisable. Systems that
// look for every camera, mesh renderer or canvas each frame read the list instead of walking
// every object. Joining and leaving are O(1); the order is not the order of creation (leaving
// moves the last entry into the hole), so callers that need "the first made" compare ids.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts {

class LiveListBase {
  public:
    virtual ~LiveListBase() = default;
};

template <class T>
class LiveList final : public LiveListBase {
  public:
    static constexpr std::size_t kOut = static_cast<std::size_t>(-1);

    // `slot` is the component's own index field, kOut while it is not listed.
    void join(T& item, std::size_t& slot) {
        if (slot != kOut) return;
        slot = items_.size();
        items_.push_back(&item);
        slots_.push_back(&slot);
        ++version_;
    }
    void leave(std::size_t& slot) {
        if (slot == kOut || slot >= items_.size()) return;
        const std::size_t i = slot;
        items_[i] = items_.back();
        slots_[i] = slots_.back();
        *slots_[i] = i;
        items_.pop_back();
        slots_.pop_back();
        slot = kOut;
        ++version_;
    }
    const std::vector<T*>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    // Changes whenever a component joins or leaves.
    std::uint64_t version() const { return version_; }

  private:
    std::vector<T*> items_;
    std::vector<std::size_t*> slots_;
    std::uint64_t version_ = 0;
};

}  // namespace ts
