// The renderer's keys of the settings file.

#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"
#include "platform/render/render.h"

namespace ts {
namespace {

const char* fileOf(const Settings& s) {
    return s.path().empty() ? "settings" : s.path().c_str();
}

// An out-of-range value is replaced by the default, not clamped: renderScale 0.3 logs an error and
// gives the default, not 0.5. Both limits themselves are accepted.
double number(const Settings& s, const char* key, double def, double lo, double hi) {
    const double v = s.getNumber(key, def);
    if (v < lo || v > hi) {
        log::error("{}: setting \"{}\" must be between {} and {}; using the default", fileOf(s),
                   key, lo, hi);
        return def;
    }
    return v;
}

}  // namespace

RendererOptions rendererOptions(const Settings& s) {
    RendererOptions o;
    // The cast drops a fraction, so 2.7 samples become 2.
    o.msaaSamples = static_cast<int>(number(s, "msaaSamples", o.msaaSamples, 0, 16));
    o.renderScale = static_cast<float>(number(s, "renderScale", o.renderScale, 0.5, 1.0));
    o.shadowMapSize = static_cast<int>(number(s, "shadowMapSize", 0, 0, 4096));
    // number() can only check one span, 0 to 4096, so the gap from 1 to 255 is closed here: 100
    // gets past it and is then set back to 0.
    if (o.shadowMapSize != 0 && o.shadowMapSize < 256) {
        log::error(
            "{}: setting \"shadowMapSize\" must be 0 or between 256 and 4096; using the default",
            fileOf(s));
        o.shadowMapSize = 0;
    }
    o.shadowDistance = static_cast<float>(number(s, "shadowDistance", 0, 0, 1000));
    const std::string shadows = s.getString("shadows", "");
    // The match is case-sensitive, so "Soft" is reported as an error. An empty text leaves
    // o.shadows at its initial value without a message.
    if (shadows == "soft")
        o.shadows = ShadowFilter::Soft;
    else if (shadows == "hard")
        o.shadows = ShadowFilter::Hard;
    else if (shadows == "off")
        o.shadows = ShadowFilter::Off;
    else if (!shadows.empty())
        log::error(
            "{}: setting \"shadows\" must be \"soft\", \"hard\" or \"off\"; using the scene's",
            fileOf(s));
    return o;
}

}  // namespace ts
