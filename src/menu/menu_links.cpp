/*
 * Builds the page addresses the menu opens. Each one is a base address from the settings, or its
 * default, with a fixed path and, for store pages, an encoded identifier added. A null settings
 * pointer means the defaults are used.
 */
#include "menu/menu_links.h"

#include <array>

#include "platform/engine/settings.h"

namespace ts::menu_links {

namespace {

constexpr std::string_view kDefaultStore = "https://play.google.com/";
constexpr std::string_view kDefaultWebsite = "https://tightspot.games/";
constexpr std::string_view kDefaultDeveloper = "Tight Spot Games";
// The level scene's promotion buttons open the same five games.
constexpr std::array<std::string_view, kPromotedGames> kDefaultPromoted = {
    "com.tightspot.velmora", "com.tightspot.quintrel", "com.tightspot.darrowick",
    "com.tightspot.brisvane", "com.tightspot.tolvaren"};

std::string setting(const Settings* s, const char* key, std::string_view def) {
    return s != nullptr ? s->getString(key, std::string(def)) : std::string(def);
}

std::string base(const Settings* s, const char* key, std::string_view def) {
    std::string b = setting(s, key, def);
    // An empty setting takes the default, which also keeps back() below from running on an empty
    // string; the added slash lets callers append their path directly.
    if (b.empty()) b = def;
    if (b.back() != '/') b += '/';
    return b;
}

}  // namespace

std::string encodeQueryValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Plain char may be signed, and a byte above 127 would then index kHex with a negative
        // number.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            c == '.' || c == '_' || c == '-' || c == '~') {
            out += c;
        } else {
            out += '%';
            // High half first: a space is 0x20 and becomes %20, an ampersand is 0x26 and becomes
            // %26.
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string storeDetails(const Settings* settings, std::string_view packageId) {
    return base(settings, "storeBaseUrl", kDefaultStore) +
           "store/apps/details?id=" + encodeQueryValue(packageId);
}

std::string developerPage(const Settings* settings) {
    return base(settings, "storeBaseUrl", kDefaultStore) + "store/apps/developer?id=" +
           encodeQueryValue(setting(settings, "developerId", kDefaultDeveloper));
}

std::string privacyPolicy(const Settings* settings) {
    return base(settings, "websiteBaseUrl", kDefaultWebsite) + "privacy-policy/";
}

std::string promotedGame(const Settings* settings, int game) {
    // Games count from 1 but the defaults from 0, so this check also guards the array index: game
    // 5 reads entry 4.
    if (game < 1 || game > kPromotedGames) return {};
    const std::string key = "promotedGame" + std::to_string(game);
    return storeDetails(settings, setting(settings, key.c_str(),
                                          kDefaultPromoted[static_cast<std::size_t>(game - 1)]));
}

}  // namespace ts::menu_links
