#pragma once
// The game's one look: palette, corner radii and font sizes, in canvas units of the 1920×1080
// reference (a 120-unit button is 80 px tall at 720p and 240 px at 4K).

#include "platform/engine/math.h"

namespace ts::style {

// Palette: bright, saturated, friendly; dark ink on light cards, white on coloured buttons.
inline const Color kPrimary = Color::rgb(0x2F80ED);  // blue: main actions
inline const Color kPrimaryDark = Color::rgb(0x1C5FC4);
inline const Color kGo = Color::rgb(0x27AE60);      // green: play, confirm, buy
inline const Color kDanger = Color::rgb(0xEB5757);  // red: quit, fail, close
inline const Color kWarm = Color::rgb(0xF2994A);    // orange: offers, videos
inline const Color kCoin = Color::rgb(0xFFC93C);    // gold: coins, stars, highlight
inline const Color kCoinDark = Color::rgb(0xC98A0B);
inline const Color kViolet = Color::rgb(0x9B51E0);
inline const Color kInk = Color::rgb(0x1F2A44);          // text on light
inline const Color kInkSoft = Color::rgb(0x5B6B86);      // secondary text
inline const Color kPaper = Color::rgb(0xFFFFFF);        // cards, text on colour
inline const Color kCard = Color::rgb(0xF5F8FC, 0.97f);  // panel body
inline const Color kTrack = Color::rgb(0xD5DEEA);        // slider and scrollbar tracks
inline const Color kDisabled = Color::rgb(0xAEB8C6);
inline const Color kLocked = Color::rgb(0x6B7A90);
inline const Color kDim = Color::rgb(0x101828, 0.55f);  // behind pop-ups
inline const Color kShadow = Color::rgb(0x0B1530, 0.30f);
inline const Color kFocus = kCoin;

// Corner radii; kRound makes a pill or a circle.
inline constexpr float kRound = -1.0f;
inline constexpr float kRadiusSmall = 14.0f;
inline constexpr float kRadiusMedium = 26.0f;
inline constexpr float kRadiusLarge = 44.0f;

// Font sizes (line height in canvas units).
inline constexpr float kTitle = 84.0f;
inline constexpr float kHeading = 60.0f;
inline constexpr float kButtonText = 44.0f;
inline constexpr float kBody = 38.0f;
inline constexpr float kSmall = 30.0f;

// Touch sizes: nothing a finger must hit is smaller than kTouchMin (64 px at 720p is 96).
inline constexpr float kTouchMin = 110.0f;
inline constexpr float kButtonHeight = 124.0f;
inline constexpr float kRoundButton = 132.0f;
inline constexpr float kMargin = 36.0f;
inline constexpr float kOutlineWidth = 8.0f;

// A lighter or darker shade of a colour (amount −1..1), alpha kept.
Color shade(const Color& c, float amount);

}  // namespace ts::style
