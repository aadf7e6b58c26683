#pragma once
// Scrolls a mode's level list so that the player's progress is in view. It sits on an object
// that is enabled each time a level list opens, and reads the open list from the menu's last
// panel command.

#include <span>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

class HorizontalViewController : public Component {
  public:
    TS_COMPONENT(HorizontalViewController)
    // The lists wait this long before moving, so the panel has laid itself out.
    static constexpr double kScrollDelay = 1.0;

    Handle<Scrollbar> cityPanelSlider;
    Handle<Scrollbar> modernPanelSlider;

    void onEnable() override;
    std::span<const Operation> operations() const override;

    int openLevelsWhenEnabled() const { return levelno; }

  private:
    void scrollBar();
    int levelno = 0;
};

}  // namespace ts
