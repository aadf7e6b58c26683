#pragma once
// Every preference key the game reads or writes, spelled exactly as stored. Keys differ by case
// ("firsttime" and "FirstTime" are two keys with two owners). Numbered keys are a stem followed
// by a plain decimal number, built by the helpers below.

#include <string>
#include <string_view>

namespace ts::keys {

// Progress and coins
inline constexpr std::string_view kPlayerCoins = "playerCoins";
inline constexpr std::string_view kCityCompLevels = "cityCompLevels";
inline constexpr std::string_view kModernCompLevels = "modernCompLevels";

// Selection handed from the menu to the level scene
inline constexpr std::string_view kModeName = "modeName";
inline constexpr std::string_view kLevelNo = "levelNo";
inline constexpr std::string_view kCurrentVehicle = "currentVehicle";
inline constexpr std::string_view kCarNo = "carNo";

// Vehicle ownership (stems)
inline constexpr std::string_view kUnlockCarNo = "unlockcarno";
inline constexpr std::string_view kVideosLeftToUnlockCar = "videosLeftToUnlockCar";
inline constexpr std::string_view kTotalVideosToUnlockCar = "totalVideosToUnlockCar";
inline constexpr std::string_view kPurchasedVehicle = "purchasedVehicle";

// Audio
inline constexpr std::string_view kMusic = "music";
inline constexpr std::string_view kSound = "sound";
inline constexpr std::string_view kFirstTimeAudio = "firsttime";
inline constexpr std::string_view kVol = "Vol";

// Ad-free day and rewards
inline constexpr std::string_view kWatchAds = "WatchAds";
inline constexpr std::string_view kYear = "Year";
inline constexpr std::string_view kMonth = "Month";
inline constexpr std::string_view kDay = "Day";
inline constexpr std::string_view kHour = "Hour";
inline constexpr std::string_view kMin = "Min";
inline constexpr std::string_view kSec = "Sec";
inline constexpr std::string_view kGold = "Gold";

// Best result of each level in each mode, kept when a completion beats it: the mode's name,
// the stem and the 1-based level number ("cityBestStars7", "modernBestTime12"). Stars are
// 1 to 3 (absent: never completed); the time is in game seconds (absent: none yet).
inline constexpr std::string_view kBestStars = "BestStars";
inline constexpr std::string_view kBestTime = "BestTime";

// 1 once the first level's tips have been dismissed.
inline constexpr std::string_view kLevelTipsSeen = "levelTipsSeen";

// Lives only until the level scene is left
inline constexpr std::string_view kBtnPressed = "btnPressed";

// Loading screen
inline constexpr std::string_view kFirstTimeLoading = "FirstTime";
inline constexpr std::string_view kPlayer = "Player";

// Mode names
inline constexpr std::string_view kModeCity = "city";
inline constexpr std::string_view kModeModern = "modern";

inline std::string numbered(std::string_view stem, int n) {
    std::string k(stem);
    k += std::to_string(n);
    return k;
}
inline std::string unlockCarNo(int car) {
    return numbered(kUnlockCarNo, car);
}
inline std::string videosLeftToUnlockCar(int car) {
    return numbered(kVideosLeftToUnlockCar, car);
}
inline std::string totalVideosToUnlockCar(int car) {
    return numbered(kTotalVideosToUnlockCar, car);
}
inline std::string purchasedVehicle(int vehicle) {
    return numbered(kPurchasedVehicle, vehicle);
}
inline std::string bestStars(std::string_view mode, int level) {
    return numbered(std::string(mode) + std::string(kBestStars), level);
}
inline std::string bestTime(std::string_view mode, int level) {
    return numbered(std::string(mode) + std::string(kBestTime), level);
}
// "car1_body" to "car5_body": body version of store vehicles 0 to 4 (n = vehicle + 1).
inline std::string carBody(int n) {
    return "car" + std::to_string(n) + "_body";
}
// "car1color" to "car4color": paint of garage cars 1 to 4.
inline std::string carColor(int n) {
    return "car" + std::to_string(n) + "color";
}

}  // namespace ts::keys
