#pragma once
#include <string>
#include <string_view>

#include "app/platform_setup.h"

namespace ts {
// Captions of the meaningful sounds (settings "captions"): a line at the bottom of the screen,
// over every scene, for each sensor beep, contact and goal chime as it plays.
void installCaptions(PlatformContext& ctx);
// The caption of a clip, or "" for sounds that carry no meaning of their own (music, the engine).
std::string captionOf(std::string_view clip);
}  // namespace ts
