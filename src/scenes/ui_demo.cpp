// "ui-demo": every widget of the toolkit over the renderer's lit parking lot, for people who
// work on the look. Buttons do small things so that each event path can be tried by hand.

#include <fmt/format.h>

#include "content/course.h"
#include "platform/audio/audio.h"
#include "platform/engine/log.h"
#include "platform/render/demo_set.h"
#include "platform/ui/ui.h"
#include "scenes/scenes.h"

namespace ts {
namespace {

using namespace ui;

// Shared heading of the demo's cards; `y` is the distance from the card's top. The title is
// returned for callers that want to restyle it.
GameObject& sectionTitle(GameObject& card, std::string text, float y) {
    GameObject& t = label(card, "Title", std::move(text), kTopLeft, {40, y}, {600, 64},
                          style::kHeading * 0.8f, style::kInk, TextAlign::Left);
    t.getComponent<Label>()->bold = true;
    return t;
}

// Needs the pause panel to exist already, because the pause button's listener opens it.
void buildTopBar(GameObject& root, GameObject& pausePanel) {
    GameObject& title = label(root, "DemoTitle", "<b>Tight Spot</b> UI kit", kTopLeft, {48, 30},
                              {900, 90}, style::kTitle * 0.9f, style::kPaper, TextAlign::Left);
    title.getComponent<Label>()->shadow = true;

    GameObject& coins =
        image(root, "CoinBadge", kTopRight, {-470, 38}, {300, 84}, style::kPaper, style::kRound);
    coins.getComponent<Image>()->shadow = true;
    image(coins, "CoinIcon", kLeft, {14, 0}, {64, 64}, style::kCoin, 0, Icon::Coin)
        .getComponent<Image>()
        ->fill = false;
    // With the fill off, only the icon itself is drawn, so the coin's colour has to be set on the
    // icon, and its size is raised to the full 64 units of the image.
    coins.findChild("CoinIcon")->getComponent<Image>()->iconColor = style::kCoin;
    coins.findChild("CoinIcon")->getComponent<Image>()->iconSize = 1.0f;
    label(coins, "coinText", "<b>1,250</b>", kRight, {-30, 0}, {190, 70}, style::kHeading * 0.8f,
          style::kInk, TextAlign::Right);

    GameObject& pause = iconButton(root, "pause", Icon::Pause, kTopRight, {-48, 30}, 104);
    // A handle and not a reference: the listener may outlive the panel, and then a press does
    // nothing.
    Handle<GameObject> panel(pausePanel);
    pause.getComponent<Button>()->onClick.addListener([panel] {
        if (GameObject* p = panel.get()) p->setActive(true);
    });
    // The round buttons are 104 wide and step by 124, which leaves gaps of 20. These two have no
    // listener here, so a press gives just the click sound set up in buildUiDemo.
    iconButton(root, "camera", Icon::Camera, kTopRight, {-172, 30}, 104, style::kViolet);
    iconButton(root, "settings", Icon::Gear, kTopRight, {-296, 30}, 104, style::kInkSoft);
}

void buildButtonsCard(GameObject& root) {
    GameObject& card = ui::card(root, "ButtonsCard", kTopLeft, {40, 150}, {560, 560});
    sectionTitle(card, "Buttons", 28);
    GameObject& status = label(card, "clickStatus", "Tap a button", kTopRight, {-40, 40}, {260, 44},
                               style::kSmall, style::kInkSoft, TextAlign::Right);
    Handle<GameObject> statusH(status);
    // Each listener below stores its own copy of this, and with it a copy of the handle, so
    // nothing refers to this function's locals after it returns.
    auto say = [statusH](std::string text) {
        if (GameObject* s = statusH.get()) s->getComponent<Label>()->text = std::move(text);
    };
    struct Spec {
        const char* name;
        const char* text;
        Color color;
        Icon icon;
    };
    const Spec specs[] = {
        {"PlayLevel", "Play", style::kGo, Icon::Play},
        {"storePanel", "Store", style::kPrimary, Icon::Cart},
        {"RequestDoubleCoins", "Watch video", style::kWarm, Icon::Video},
        {"lockedButton", "Locked", style::kLocked, Icon::Lock},
    };
    // Rows of 100 every 106: tops at 112, 218, 324 and 430, the last ending at 530 inside the
    // card's 560. A fifth row would need a taller card.
    float y = 112;
    for (const Spec& s : specs) {
        GameObject& b = button(card, s.name, s.text, kTop, {0, y}, {460, 100}, s.color, s.icon);
        // The text is copied into the listener, because `s` refers to an array that is gone when
        // this function returns.
        b.getComponent<Button>()->onClick.addListener(
            [say, t = std::string(s.text)] { say(fmt::format("<b>{}</b> pressed", t)); });
        y += 106;
    }
    // The loop gave this one a listener too; it is the flag that keeps a tap from reaching it.
    card.findChild("lockedButton")->getComponent<Button>()->interactable = false;
}

void buildSettingsCard(GameObject& root) {
    GameObject& card = ui::card(root, "SettingsCard", kTop, {0, 150}, {680, 560});
    sectionTitle(card, "Settings", 28);

    // One volume row: icon, caption and value on top, slider below. `name` is the slider's own
    // name and the stem of the other three, so it must be unique within the card.
    auto volumeRow = [&](const char* name, const char* caption, Icon icon, float y, float value) {
        GameObject& ic = image(card, std::string(name) + "Icon", kTopLeft, {40, y}, {84, 84},
                               style::kPrimary, style::kRound, icon);
        ic.getComponent<Image>()->iconSize = 0.55f;
        GameObject& valueText =
            label(card, std::string(name) + "Value", "", kTopRight, {-40, y - 2}, {200, 50},
                  style::kSmall, style::kInk, TextAlign::Right);
        label(card, std::string(name) + "Caption", caption, kTopLeft, {146, y - 2}, {300, 50},
              style::kSmall, style::kInkSoft, TextAlign::Left);
        // Made at 0 and given its real value only once the listener is attached. The value text
        // starts empty and is written by that listener alone, so setting the value earlier would
        // leave it blank. The width of 494 from 146 ends at 640, level with the value's right
        // edge.
        GameObject& s = slider(card, name, kTopLeft, {146, y + 44}, {494, 56}, 0);
        Handle<GameObject> vt(valueText);
        auto& sl = *s.getComponent<Slider>();
        // Adding a half before the cut rounds to the nearest percent: 0.8 becomes 80.5 and shows
        // 80%, and 0.557 becomes 56.2 and shows 56%.
        sl.onValueChanged.addListener([vt](float v) {
            if (GameObject* t = vt.get())
                t->getComponent<Label>()->text =
                    fmt::format("<b>{}%</b>", static_cast<int>(v * 100 + 0.5f));
        });
        sl.setValue(value);  // the label hears this too
    };
    volumeRow("musicSlider", "Music", Icon::Music, 120, 0.8f);
    volumeRow("soundSlider", "Sound", Icon::Sound, 250, 0.55f);

    label(card, "ControlsCaption", "Controls", kTopLeft, {40, 386}, {300, 50}, style::kSmall,
          style::kInkSoft, TextAlign::Left);
    const Icon icons[] = {Icon::SteeringWheel, Icon::Tilt, Icon::ArrowRight};
    const char* names[] = {"SteeringBtn", "TiltBtn", "ArrowBtn"};
    // Filled completely before any listener is added. The listeners copy this vector, so one added
    // in the first loop would know just the outlines made up to then and could not clear the later
    // ones.
    std::vector<Handle<Outline>> outlines;
    for (int i = 0; i < 3; ++i) {
        GameObject& b = iconButton(card, names[i], icons[i], kTopLeft, {56 + i * 170.0f, 436},
                                   style::kRoundButton * 0.86f, style::kPrimaryDark);
        auto& o = b.addComponent<Outline>();
        // Steering is the choice shown at the start, set by hand since no click has happened yet.
        o.setEnabled(i == 0);
        outlines.emplace_back(o);
    }
    for (int i = 0; i < 3; ++i) {
        // Works as a radio group: the outline of the pressed button goes on and the other two go
        // off, so exactly one stays lit. Pressing the chosen one again changes nothing.
        card.findChild(names[i])->getComponent<Button>()->onClick.addListener([outlines, i] {
            for (int k = 0; k < 3; ++k)
                if (Outline* o = outlines[static_cast<std::size_t>(k)].get()) o->setEnabled(k == i);
        });
    }
}

void buildTextCard(GameObject& root) {
    GameObject& card = ui::card(root, "TextCard", kTopRight, {-40, 150}, {560, 560});
    sectionTitle(card, "Text and icons", 28);
    // Exercises colour, bold, size and a line break in a single label, with tags nested inside one
    // another.
    label(card, "richText",
          "<color=#27AE60><b>Level complete!</b></color>\nReward <size=54><b>300</b></size> "
          "<color=#C98A0B>coins</color>",
          kTopLeft, {40, 100}, {480, 130}, style::kBody, style::kInk, TextAlign::Left);
    // Shows what the markup does with a tag that is never closed.
    GameObject& bad = label(card, "malformedText", "<b>unclosed tags stay as text", kTopLeft,
                            {40, 232}, {480, 44}, style::kSmall, style::kInkSoft, TextAlign::Left);
    (void)bad;
    const Icon gallery[] = {Icon::Lock,       Icon::Coin,      Icon::Pause,         Icon::Play,
                            Icon::Camera,     Icon::ArrowLeft, Icon::ArrowRight,    Icon::ArrowUp,
                            Icon::ArrowDown,  Icon::Gear,      Icon::Star,          Icon::Back,
                            Icon::Home,       Icon::Retry,     Icon::Close,         Icon::Check,
                            Icon::Cart,       Icon::Video,     Icon::Music,         Icon::Sound,
                            Icon::Trophy,     Icon::Car,       Icon::SteeringWheel, Icon::GasPedal,
                            Icon::BrakePedal, Icon::Tilt,      Icon::Plus,          Icon::Hand,
                            Icon::Info,       Icon::Share,     Icon::NoAds,         Icon::Eye};
    const Color tones[] = {style::kPrimary, style::kGo,     style::kWarm,
                           style::kDanger,  style::kViolet, style::kInkSoft};
    // Counts the icons across the loop, since place and colour both come from the running number.
    int i = 0;
    for (Icon ic : gallery) {
        // Eight to a row: number 10 lands in column 2 of row 1, at x 160 and y 362. The 32 icons
        // fill four rows, ending at 538 of the card's 560, so a further row would not fit. The six
        // tones don't divide eight, so the colours shift from row to row.
        const int col = i % 8, row = i / 8;
        GameObject& g = image(card, std::string("icon-") + std::string(iconName(ic)), kTopLeft,
                              {40 + col * 60.0f, 300 + row * 62.0f}, {52, 52},
                              tones[i % std::size(tones)], style::kRadiusSmall, ic);
        g.getComponent<Image>()->iconSize = 0.7f;
        ++i;
    }
}

// A scrolling row with one button per level of the game. Its open and locked states are made up
// here and read no saved progress.
void buildLevelList(GameObject& root) {
    GameObject& card = ui::card(root, "LevelsCard", kBottom, {0, -36}, {1840, 330});
    sectionTitle(card, "Levels", 22);
    GameObject& chosen = label(card, "levelStatus", "Pick a level", kTopRight, {-40, 24}, {600, 60},
                               style::kSmall, style::kInkSoft, TextAlign::Right);
    Handle<GameObject> chosenH(chosen);
    GameObject& view = scrollView(card, "cityLevels", kTop, {0, 92}, {1760, 170});
    // The view's first child is what scrolls; buttons added to the view itself would not move with
    // it.
    GameObject& content = *view.child(0);
    // The level buttons' look comes from their sprite, as the menu's unlock step expects.
    const Sprite locked{"LockedImg", Icon::None, style::kLocked, style::kPaper};
    const Sprite unlocked{"UnlockedImg", Icon::None, style::kGo, style::kPaper};
    for (int n = 1; n <= kLevelCount; ++n) {
        // The first seven are open, so that both looks appear side by side.
        const bool open = n <= 7;
        GameObject& b = button(content, fmt::format("levelSelect{}", n), fmt::format("{}", n), {},
                               {}, {150, 150}, style::kPaper);
        auto* img = b.getComponent<Image>();
        img->cornerRadius = style::kRadiusMedium;
        // Each image gets its own copy of the sprite, so changing one button's look later leaves
        // the others alone.
        img->sprite = open ? unlocked : locked;
        auto* btn = b.getComponent<Button>();
        btn->interactable = open;
        GameObject* text = b.findChild("Text");
        text->getComponent<Label>()->fontSize = 56;
        if (!open) {
            // The number gives up 70 units to the lock, which is 52 tall and sits 18 above the
            // bottom edge, so the two don't overlap.
            ui::rt(*text).stretch(0, 0, 0, 70);
            GameObject& lock =
                image(b, "Lock", kBottom, {0, -18}, {52, 52}, style::kPaper, 0, Icon::Lock);
            auto* li = lock.getComponent<Image>();
            li->fill = false;
            li->iconSize = 1.0f;
            li->iconColor = style::kPaper;
            // The lock is decoration and must not catch the pointer in place of the button under
            // it.
            li->raycastTarget = false;
        }
        // `n` is captured by value; by reference, every button would read a loop variable that no
        // longer exists.
        btn->onClick.addListener([chosenH, n] {
            if (GameObject* c = chosenH.get())
                c->getComponent<Label>()->text = fmt::format("Level <b>{}</b> chosen", n);
        });
    }
    GameObject& bar = scrollbar(card, "cityPanelSlider", kBottom, {0, -24}, {1760, 30});
    // Ties the bar to the view once both exist. The view ends at 262 and the bar begins at 276, so
    // they stay clear of each other.
    view.getComponent<ScrollView>()->setScrollbar(*bar.getComponent<Scrollbar>());
}

// Returns the panel hidden; the top bar's pause button shows it, and either button on the card or
// the back key hides it again.
GameObject& buildPausePanel(GameObject& root) {
    GameObject& panel = ui::panel(root, "pausePanel");
    GameObject& card = ui::card(panel, "PauseCard", kCenter, {0, 0}, {640, 640});
    label(card, "PauseTitle", "<b>Paused</b>", kTop, {0, 40}, {560, 90}, style::kTitle,
          style::kInk);
    GameObject& body = label(card, "PauseBody",
                             "The level waits for you. <b>Resume</b> to keep driving, or go "
                             "<b>home</b> to pick another one.",
                             kTop, {0, 140}, {540, 110}, style::kSmall, style::kInkSoft);
    body.getComponent<Label>()->wrap = true;
    Handle<GameObject> ph(panel);
    // Shared by both buttons: in the demo, Home has no menu to go to and closes the panel just as
    // Resume does.
    auto hide = [ph] {
        if (GameObject* p = ph.get()) p->setActive(false);
    };
    button(card, "resume", "Resume", kTop, {0, 290}, {440, style::kButtonHeight}, style::kGo,
           Icon::Play)
        .getComponent<Button>()
        ->onClick.addListener(hide);
    button(card, "home", "Home", kTop, {0, 450}, {440, style::kButtonHeight}, style::kPrimary,
           Icon::Home)
        .getComponent<Button>()
        ->onClick.addListener(hide);
    panel.setActive(false);
    return panel;
}

void buildUiDemo(Engine& engine) {
    buildDemoSet(engine);
    GameObject& root = canvas(engine, "DemoCanvas");
    // The pause panel gets a canvas apart from the cards, so it is not laid out among them.
    GameObject& popups = canvas(engine, "DemoPopups", 10);
    // Built ahead of the top bar, which takes the panel as an argument.
    GameObject& pausePanel = buildPausePanel(popups);
    buildTopBar(root, pausePanel);
    buildButtonsCard(root);
    buildSettingsCard(root);
    buildTextCard(root);
    buildLevelList(root);
    // The demo still builds without an event system, but then has no click sound and no back key.
    // Missing audio drops the sound alone.
    if (auto* es = engine.service<EventSystem>()) {
        if (Audio* audio = engine.service<Audio>())
            es->onAnyClick = [audio](Button&) { audio->playOneShot("click", 0.7f); };
        Handle<GameObject> ph(pausePanel);
        // Back closes the pause panel when it is open. Otherwise it leaves a log line, so the
        // event can be seen to arrive even when there is nothing to close.
        es->setBackHandler([ph] {
            GameObject* p = ph.get();
            if (p && p->activeSelf())
                p->setActive(false);
            else
                log::info("ui-demo: back");
        });
    }
}

}  // namespace

// Passes -1 where the game's own scenes pass their build position.
void registerUiDemoScene(Engine& engine) {
    engine.registerScene(kUiDemoScene, -1, buildUiDemo);
}

}  // namespace ts
