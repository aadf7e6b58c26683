#pragma once
// The store and web pages the menu opens, built from the player's settings so a port or a
// test can point them elsewhere:
//   "storeBaseUrl"                      app store, default "https://play.google.com/"
//   "websiteBaseUrl"                    the maker's web site, default "https://tightspot.games/"
//   "developerId"                       the maker's developer id in the store
//   "promotedGame1" … "promotedGame5"   package identifiers of the five promoted games
// Pages: <store>store/apps/details?id=<package>, <store>store/apps/developer?id=<developer>,
// <website>privacy-policy/. An identifier is percent-encoded, so whatever a settings file
// holds it stays the one query value and cannot add keys, a fragment or a path.

#include <string>
#include <string_view>

namespace ts {

class Settings;

namespace menu_links {

inline constexpr int kPromotedGames = 5;

std::string encodeQueryValue(std::string_view value);
std::string storeDetails(const Settings* settings, std::string_view packageId);
std::string developerPage(const Settings* settings);
std::string privacyPolicy(const Settings* settings);
// "" for a game number outside 1..5.
std::string promotedGame(const Settings* settings, int game);

}  // namespace menu_links
}  // namespace ts
