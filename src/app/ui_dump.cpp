/*
 * Builds the whole report as one string from two engine services, the event system for window and
 * controls and the ad report for ads. ordered_json keeps keys in insertion order, so the order of
 * the assignments is the order in the output.
 */
#include "app/ui_dump.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "platform/ads/ads.h"
#include "platform/ads/house_view.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace ts {

namespace {
using Json = nlohmann::ordered_json;

// Hundredths of a pixel are plenty.
double px(float v) {
    // For example 12.3456 becomes 1234.56, rounds to 1235 and is written as 12.35.
    return std::round(static_cast<double>(v) * 100.0) / 100.0;
}

void rect(Json& j, float x, float y, float w, float h) {
    j["x"] = px(x);
    j["y"] = px(y);
    j["w"] = px(w);
    j["h"] = px(h);
}
}  // namespace

std::string dumpUiJsonLines(Engine& engine) {
    std::string out;
    auto* es = engine.service<EventSystem>();
    // Without an event system the window line still comes out, as 0 by 0, and no controls follow.
    const Vec2 screen = es != nullptr ? es->screenSize() : Vec2{0, 0};
    out += Json{{"ui", "window"}, {"w", px(screen.x)}, {"h", px(screen.y)}}.dump() + "\n";
    if (es != nullptr)
        for (const EventSystem::Control& c : es->controls(ads::HouseAdView::kSortOrder)) {
            Json j{{"ui", "control"}, {"name", c.object->name()}};
            rect(j, c.screen.x, c.screen.y, c.screen.w, c.screen.h);
            j["enabled"] = c.enabled;
            out += j.dump() + "\n";
        }
    if (auto* report = engine.service<ads::AdScreenReport>())
        for (const ads::ScreenAd& a : report->adsOnScreen(screen.x, screen.y)) {
            Json j{{"ui", "ad"}, {"kind", ads::kindName(a.kind)}};
            rect(j, a.x, a.y, a.w, a.h);
            out += j.dump() + "\n";
        }
    return out;
}

}  // namespace ts
