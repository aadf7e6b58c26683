#pragma once
// Ways for a replayed script (and tests) to act as a player would: keys, the pointer, and the
// network cable. The input and device services provide them.

#include <string_view>

namespace ts {

class InputInjector {
  public:
    virtual ~InputInjector() = default;
    virtual void injectKey(std::string_view key, bool down) = 0;
    enum class PointerPhase { Down, Move, Up };
    // Screen pixels, origin at the top left.
    virtual void injectPointer(PointerPhase phase, float x, float y) = 0;
};

class NetworkSwitch {
  public:
    virtual ~NetworkSwitch() = default;
    virtual void setSimulatedOutage(bool outage) = 0;
};

}  // namespace ts
