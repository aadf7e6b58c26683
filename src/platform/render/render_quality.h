#pragma once
// The quality presets: the one table of what Low, Medium and High set in the renderer's
// options, and the Auto rule that picks one for the GL at hand. A software rasteriser (Mesa's
// llvmpipe or softpipe, swrast, SwiftShader) draws every pixel on the CPU: Auto gives it Low.

#include <string>
#include <string_view>

#include "platform/render/render.h"

namespace ts {

enum class QualityPreset { Low, Medium, High };

RendererOptions qualityOf(QualityPreset p);
// The preset's options with the renderer keys the player wrote in the settings file by hand
// (msaaSamples, renderScale, shadows, shadowMapSize, shadowDistance) over them; `parsed` is
// rendererOptions(file), read once.
RendererOptions withHandSetKeys(RendererOptions preset, const Settings& file,
                                const RendererOptions& parsed);
const char* presetName(QualityPreset p);  // "Low", "Medium", "High"
bool isSoftwareRenderer(std::string_view glRenderer);
QualityPreset autoPreset(std::string_view glRenderer);
// The settings' "quality" text ("auto", "low", "medium", "high") for this renderer.
QualityPreset resolvePreset(std::string_view setting, std::string_view glRenderer);

}  // namespace ts
