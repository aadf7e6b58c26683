// Keyboard and controller focus on the built main menu.

#include <gtest/gtest.h>

#include "support/screen_world.h"

namespace ts::test {
namespace {

// The first press lands on the first button instead of moving past it, so 13 presses give 13
// names.
TEST(MenuFocus, StartsOnPlayAndGoesThroughTheMainButtonsFirst) {
    for (const char* key : {"down", "pad down"}) {
        SCOPED_TRACE(key);
        ScreenWorld w(1280, 720, /*ads=*/false);
        w.startMenu();
        std::vector<std::string> seen;
        for (int i = 0; i < 13; ++i) {
            w.tap(key);
            Selectable* f = w.events.focused();
            // A lost focus becomes a readable entry in the list instead of a null access.
            seen.push_back(f ? f->gameObject().name() : "(none)");
        }
        const std::vector<std::string> expected = {
            "garagePanel",  "storePanel",  "watchDemo",     "settingsPanel", "quitPanel",
            "rateUs",       "moreGames",   "privacyPolicy", "AD_Velmora",    "AD_Quintrel",
            "AD_Darrowick", "AD_Brisvane", "AD_Tolvaren"};
        EXPECT_EQ(seen, expected);
        w.tap("up");
        EXPECT_EQ(w.events.focused()->gameObject().name(), "AD_Brisvane");
        // Enter on PLAY opens the garage.
        for (int i = 0; i < 12; ++i) w.tap("up");
        ASSERT_EQ(w.events.focused()->gameObject().name(), "garagePanel");
        w.tap("return");
        EXPECT_TRUE(w.shown("garagePanel"));
        EXPECT_FALSE(w.shown("menuPanel"));
    }
}

}  // namespace
}  // namespace ts::test
