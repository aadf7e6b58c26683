#include "platform/render/render_quality.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/engine/settings.h"

namespace ts {

RendererOptions qualityOf(QualityPreset p) {
    RendererOptions q;
    switch (p) {
        case QualityPreset::Low:
            // No multisampling (it multiplies a software rasteriser's work), a smaller shadow
            // map read with one hard tap, and the fog closing in at 120 m. The shadow square
            // stays the scene's, so a course's still shadows are still drawn only once.
            q.msaaSamples = 0;
            q.shadows = ShadowFilter::Hard;
            q.shadowMapSize = 1024;
            q.drawDistance = 120;
            // Plain colours: a texture tap per pixel costs a software rasteriser about a
            // quarter of its frame. The skies, grades, lamps and surroundings stay.
            q.textureSize = 0;
            q.anisotropy = 0;
            q.effects = 0.35f;
            break;
        case QualityPreset::Medium:
            // The textures and soft shadows at full resolution, without multisampling: any
            // multisampling costs a software rasteriser nearly what High's 4x does.
            q.msaaSamples = 0;
            q.shadows = ShadowFilter::Soft;
            q.shadowMapSize = 1024;
            q.drawDistance = 250;
            q.textureSize = 256;
            q.anisotropy = 4;
            q.effects = 0.65f;
            break;
        case QualityPreset::High:
            // What each scene asks for, with 4x multisampling.
            q.msaaSamples = 4;
            q.shadows = ShadowFilter::Scene;
            break;
    }
    return q;
}

RendererOptions withHandSetKeys(RendererOptions q, const Settings& file,
                                const RendererOptions& parsed) {
    if (file.has("msaaSamples")) q.msaaSamples = parsed.msaaSamples;
    if (file.has("renderScale")) q.renderScale = parsed.renderScale;
    if (file.has("shadows")) q.shadows = parsed.shadows;
    if (file.has("shadowMapSize")) q.shadowMapSize = parsed.shadowMapSize;
    if (file.has("shadowDistance")) q.shadowDistance = parsed.shadowDistance;
    return q;
}

const char* presetName(QualityPreset p) {
    switch (p) {
        case QualityPreset::Low:
            return "Low";
        case QualityPreset::Medium:
            return "Medium";
        case QualityPreset::High:
            return "High";
    }
    return "";
}

bool isSoftwareRenderer(std::string_view glRenderer) {
    std::string s(glRenderer);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* soft :
         {"llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer"})
        if (s.find(soft) != std::string::npos) return true;
    return false;
}

QualityPreset autoPreset(std::string_view glRenderer) {
    // No name at all (a driver that hides it) is treated as the slow case.
    if (glRenderer.empty() || isSoftwareRenderer(glRenderer)) return QualityPreset::Low;
    return QualityPreset::High;
}

QualityPreset resolvePreset(std::string_view setting, std::string_view glRenderer) {
    if (setting == "low") return QualityPreset::Low;
    if (setting == "medium") return QualityPreset::Medium;
    if (setting == "high") return QualityPreset::High;
    return autoPreset(glRenderer);
}

}  // namespace ts
