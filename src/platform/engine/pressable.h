#pragma once
// Something a player can press by name: buttons, and anything a --script `click` may reach.

namespace ts {

class Pressable {
  public:
    virtual ~Pressable() = default;
    // False when the control refuses (hidden, not interactable).
    virtual bool press() = 0;
};

}  // namespace ts
