#pragma once
// Game-controller glyphs drawn in code, in the style of the controller's family: Xbox-style
// coloured A/B/X/Y discs, PlayStation-style cross/circle/square/triangle, Nintendo-style letters
// where that family puts them, and a generic set that marks which of the four face buttons
// (bottom, right, left, top) is meant. Shoulders, triggers, sticks, the d-pad and the small
// middle buttons carry the family's own names (LB / L1 / L, RT / R2 / ZR, Menu / Options / +).
//
// Inputs are named as Input names them ("pad a", "pad rt", "pad up" …) plus "left stick" for
// the stick itself.

#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace ts {

class GameSettings;

// "generic", "xbox", "playstation", "nintendo".
std::string_view padFamilyName(PadFamily family);
// What the family prints on the input: "A", "Cross", "RT", "R2", "ZR", "Left stick".
std::string padInputLabel(std::string_view input, PadFamily family);
// Several inputs: "A or X" (empty list: "").
std::string padInputsLabel(const std::vector<std::string>& inputs, PadFamily family);

// The family the glyphs are drawn in: the "controllerGlyphs" option when it names one, else
// the connected controller's, else generic.
PadFamily glyphFamily(const Input* input, const GameSettings* settings);

// Draws the glyph of `input` in the family's style, centred in `box` (its height sets the size).
void drawPadGlyph(UiPainter& p, std::string_view input, PadFamily family, const Rect& box,
                  float alpha = 1);

// A row of glyphs, left to right from the left of its rectangle, one per input, each as wide as
// the rectangle is high (the wider trigger and shoulder shapes a little more). The family
// follows glyphFamily every frame unless `fixedFamily` is set.
class PadGlyphs : public Graphic {
  public:
    TS_COMPONENT(PadGlyphs)
    PadGlyphs() { raycastTarget = false; }
    std::vector<std::string> inputs;
    bool fixedFamily = false;
    PadFamily family = PadFamily::Generic;

    void update() override;
    void draw(UiPainter& p, const Rect& r, const Color& tint) const override;
    // The width the row takes at height `h`.
    static float widthOf(const std::vector<std::string>& inputs, float h);
};

}  // namespace ts
