/*
 * Mirrors the state of a HouseAdScreen into UI objects once a frame and sends button presses back
 * to it. The first sync() builds the canvas; each sync() then reads the visible banners or the
 * current full-screen ad and copies words, colours and places into widgets that are kept and
 * reused. No ad state is held here, so a press only calls the screen and its effect is drawn by a
 * later sync(). Widgets are reached through handles, and build() and makeBanner() must have filled
 * those before the fill methods use them.
 */
#include "platform/ads/house_view.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/ui/ui.h"

namespace ts::ads {

namespace {

// Creative colours carry no alpha, so it is passed apart. The largest, 0xFFFFFF, fits an int, so
// the cast loses nothing.
Color hex(std::uint32_t c, float a = 1) {
    return Color::rgb(static_cast<int>(c), a);
}

Label& addLabel(GameObject& parent, const char* name, float size, bool bold, TextAlign align) {
    GameObject& o = ui::element(parent, name);
    Label& l = o.addComponent<Label>();
    l.fontSize = size;
    l.bold = bold;
    l.alignment = align;
    l.richText = false;
    return l;
}

Image& addImage(GameObject& parent, const char* name, float radius) {
    GameObject& o = ui::element(parent, name);
    Image& i = o.addComponent<Image>();
    i.cornerRadius = radius;
    // Tiles and glows let a press through to the backdrop or banner behind them.
    i.raycastTarget = false;
    return i;
}

// Measures from the parent's top left corner with y growing downwards, so a banner's children use
// coordinates inside the banner.
void placeRect(Component& c, float x, float y, float w, float h) {
    ui::rt(c.gameObject()).place(ui::kTopLeft, {x, y}, {w, h});
}

// Takes a single byte, so a game's name has to begin with an ASCII character.
std::string initial(const Creative& c) {
    return std::string(1, c.game[0]);
}

}  // namespace

HouseAdView::HouseAdView(Engine& engine, HouseAdScreen& screen) : engine_(engine), screen_(screen) {
    screen_.setButtonsElsewhere(true);
    // Escape and pad B close or skip a full-screen ad as far as it allows, and never reach
    // the game behind it.
    if (auto* es = engine_.service<EventSystem>())
        es->setOverlayBack([&screen] {
            // False hands the press on when no ad is up. With an ad up the answer is true even if
            // neither call acted, which keeps the press from the game.
            if (screen.current() == nullptr) return false;
            if (!screen.pressClose()) screen.pressSkip();
            return true;
        });
}

HouseAdView::~HouseAdView() {
    // The back handler holds a reference to the screen, so it must not stay behind. The service is
    // looked up again because it may already be gone.
    if (auto* es = engine_.service<EventSystem>()) es->setOverlayBack({});
    screen_.setButtonsElsewhere(false);
    if (GameObject* r = root_.get()) engine_.destroy(*r);
}

// Makes the full-screen ad once, hidden, with starting sizes only; fillFull() supplies the words,
// the colours and most places.
void HouseAdView::build() {
    GameObject& root = ui::canvas(engine_, "HouseAds", kSortOrder);
    root.dontDestroyOnLoad();
    root_ = &root;
    // Matters when sync() builds again after the root was destroyed: old slots would have empty
    // handles, and sync() would skip them instead of making new ones.
    banners_.clear();

    GameObject& full = ui::element(root, "HouseAdFull");
    ui::rt(full).stretch();
    full_ = {};
    full_.object = &full;
    Image& back = full.addComponent<Image>();  // takes every press: the game behind is out of reach
    full_.back = &back;
    full_.glow = &addImage(full, "Glow", style::kRound);
    full_.art = &addImage(full, "Art", style::kRadiusLarge);
    full_.art->shadow = true;
    full_.letter = &addLabel(full_.art->gameObject(), "Letter", 300, true, TextAlign::Center);
    ui::rt(full_.letter->gameObject()).stretch();
    full_.title = &addLabel(full, "Title", style::kTitle * 1.3f, true, TextAlign::Left);
    full_.tagline = &addLabel(full, "Tagline", style::kHeading * 0.75f, false, TextAlign::Left);
    full_.tagline->wrap = true;
    full_.badge = &addLabel(full, "Badge", style::kSmall, true, TextAlign::Left);
    full_.countdown = &addLabel(full, "Countdown", style::kBody, true, TextAlign::Left);

    GameObject& cta =
        ui::button(full, "adOpen", "", ui::kTopLeft, {0, 0}, {420, style::kButtonHeight});
    full_.cta = &cta;
    // The image is kept because fillFull() moves and tints the button through it.
    full_.ctaImage = cta.getComponent<Image>();
    full_.ctaText = &addLabel(cta, "Text", style::kButtonText, true, TextAlign::Center);
    ui::rt(full_.ctaText->gameObject()).stretch();
    // The button listeners hold this, so the buttons must not outlive the view; the destructor
    // destroys the root they hang from.
    cta.getComponent<Button>()->onClick.addListener([this] { screen_.pressAd(); });

    GameObject& close = ui::iconButton(full, "adClose", Icon::Close, ui::kTopRight, {-36, 36}, 104,
                                       Color::rgb(0x000000, 0.55f));
    full_.close = &close;
    close.getComponent<Button>()->onClick.addListener([this] { screen_.pressClose(); });

    GameObject& skip = ui::button(full, "adSkip", "Skip", ui::kBottomRight, {-48, -48}, {260, 104},
                                  Color::rgb(0x000000, 0.55f), Icon::ArrowRight);
    full_.skip = &skip;
    skip.getComponent<Button>()->onClick.addListener([this] { screen_.pressSkip(); });
    full.setActive(false);
}

// The index only names the object. Font sizes and alignments set here are starting values that
// fillBanner() replaces.
HouseAdView::BannerSlot HouseAdView::makeBanner(int index) {
    BannerSlot s;
    GameObject& o = ui::element(*root_.get(), fmt::format("HouseBanner{}", index));
    s.object = &o;
    Image& back = o.addComponent<Image>();  // a banner takes presses too, as a real one would
    back.cornerRadius = style::kRadiusSmall;
    back.shadow = true;
    s.back = &back;
    s.tile = &addImage(o, "Tile", style::kRadiusSmall);
    s.letter = &addLabel(s.tile->gameObject(), "Letter", 60, true, TextAlign::Center);
    ui::rt(s.letter->gameObject()).stretch();
    s.title = &addLabel(o, "Title", 40, true, TextAlign::Left);
    s.tagline = &addLabel(o, "Tagline", 28, false, TextAlign::Left);
    s.tagline->wrap = true;
    s.cta = &addImage(o, "Cta", style::kRound);
    s.ctaText = &addLabel(s.cta->gameObject(), "Text", 30, true, TextAlign::Center);
    ui::rt(s.ctaText->gameObject()).stretch();
    return s;
}

// A slot may show a strip in one frame and a rectangle in the next, so both branches must set
// every place, font size, alignment and wrap that the other one changes.
void HouseAdView::fillBanner(BannerSlot& s, const HouseBanner& b, float canvasW, float canvasH) {
    // The remainder keeps the index inside the array whatever number the banner carries.
    const Creative& c = creatives()[static_cast<std::size_t>(b.creative) % creatives().size()];
    HouseLayout layout{canvasW, canvasH};
    const AdRect r = layout.banner(b);
    placeRect(*s.back, r.x, r.y, r.w, r.h);
    s.back->color = hex(c.background);
    s.tile->color = hex(c.accent);
    s.letter->text = initial(c);
    s.letter->color = hex(c.background);
    s.title->text = c.game;
    s.title->color = hex(c.ink);
    s.tagline->text = c.tagline;
    s.tagline->color = hex(c.ink, 0.85f);
    s.cta->color = hex(c.accent);
    s.ctaText->text = c.cta;
    s.ctaText->color = hex(c.background);

    const float pad = std::min(r.w, r.h) * 0.12f;
    if (b.size.kind == AdSize::Kind::MediumRectangle) {
        // Stacked: art on top, then the words, the button at the foot.
        const float top = r.h * 0.07f, tile = r.h * 0.30f;
        placeRect(*s.tile, (r.w - tile) / 2, top, tile, tile);
        s.letter->fontSize = tile * 0.6f;
        // The parts are shares of the height: tile 0.07 to 0.37, title 0.40 to 0.51, tagline to
        // 0.71, button 0.80 to 0.93. A change to one share has to leave room for the next.
        const float titleY = top + tile + r.h * 0.03f;
        placeRect(*s.title, pad, titleY, r.w - 2 * pad, r.h * 0.11f);
        s.title->alignment = TextAlign::Center;
        s.title->fontSize = r.h * 0.09f;
        placeRect(*s.tagline, pad, titleY + r.h * 0.11f, r.w - 2 * pad, r.h * 0.2f);
        s.tagline->alignment = TextAlign::Center;
        s.tagline->fontSize = r.h * 0.055f;
        s.tagline->wrap = true;
        const float bw = r.w * 0.55f, bh = r.h * 0.13f;
        placeRect(*s.cta, (r.w - bw) / 2, r.h - bh - top, bw, bh);
        s.ctaText->fontSize = bh * 0.5f;
    } else {
        // A strip: art tile, name and line, button at the right.
        const float tile = r.h - 2 * pad;
        placeRect(*s.tile, pad, pad, tile, tile);
        s.letter->fontSize = tile * 0.7f;
        // The second limit stops the button growing on a long strip: at 600 by 100 it is 168 wide,
        // at 1000 by 100 it is 260 rather than 280.
        const float bw = std::min(r.w * 0.28f, r.h * 2.6f), bh = r.h * 0.56f;
        placeRect(*s.cta, r.w - bw - pad, (r.h - bh) / 2, bw, bh);
        s.ctaText->fontSize = bh * 0.45f;
        // Text gets what the tile and button leave. At 600 by 100, pad is 12 and tile 76, so text
        // runs from 100 to 408 and the button starts at 420.
        const float tx = pad * 2 + tile, tw = r.w - tx - bw - 2 * pad;
        placeRect(*s.title, tx, pad * 0.6f, tw, r.h * 0.45f);
        s.title->alignment = TextAlign::Left;
        s.title->fontSize = r.h * 0.38f;
        placeRect(*s.tagline, tx, r.h * 0.5f, tw, r.h * 0.42f);
        s.tagline->alignment = TextAlign::Left;
        s.tagline->fontSize = r.h * 0.24f;
        // Two lines at 0.24 of the height would not fit the 0.42 given to the tagline.
        s.tagline->wrap = false;
    }
}

void HouseAdView::fillFull(const HouseFullScreen& f, float w, float h) {
    const Creative& c = creatives()[static_cast<std::size_t>(f.creative) % creatives().size()];
    full_.back->color = hex(c.background);
    full_.glow->color = hex(c.accent, 0.18f);
    // Meant to run off the screen: at 1920 by 1080 it is a 1188 square at (-270, 378), past the
    // left and bottom edges.
    placeRect(*full_.glow, -h * 0.25f, h * 0.35f, h * 1.1f, h * 1.1f);

    const float art = h * 0.46f;
    placeRect(*full_.art, w * 0.12f, (h - art) / 2, art, art);
    full_.art->color = hex(c.accent);
    full_.letter->text = initial(c);
    full_.letter->color = hex(c.background);
    full_.letter->fontSize = art * 0.62f;

    // At 1920 by 1080 the art is about 497 wide from 230, so the text column starts near 842 and
    // is about 924 wide.
    const float tx = w * 0.12f + art + w * 0.06f, tw = w - tx - w * 0.08f;
    placeRect(*full_.title, tx, h * 0.30f, tw, style::kTitle * 1.5f);
    full_.title->text = c.game;
    full_.title->color = hex(c.ink);
    placeRect(*full_.tagline, tx, h * 0.30f + style::kTitle * 1.6f, tw, style::kHeading * 2);
    full_.tagline->text = c.tagline;
    full_.tagline->color = hex(c.ink, 0.85f);

    placeRect(*full_.ctaImage, tx, h * 0.30f + style::kTitle * 1.6f + style::kHeading * 2.3f, 420,
              style::kButtonHeight);
    full_.ctaImage->color = hex(c.accent);
    full_.ctaText->text = c.cta;
    full_.ctaText->color = hex(c.background);

    placeRect(*full_.badge, 48, 40, 600, 60);
    full_.badge->text = f.firstNetwork() ? "Ad" : "Ad · video";
    full_.badge->color = hex(c.ink, 0.7f);

    placeRect(*full_.countdown, 48, h - 130, w * 0.5f, 80);
    full_.countdown->color = hex(c.ink);
    // Rounds up, so 0.2 s left still reads 1, and 0 appears only when remaining() is 0, the moment
    // the second network's ads become closable.
    const int left = static_cast<int>(std::ceil(f.remaining()));
    if (f.kind == HouseFullScreen::Kind::Interstitial) {
        // This kind can be closed at once and needs no countdown; clearing removes the words of
        // the ad shown before.
        full_.countdown->text.clear();
    } else if (f.rewarded()) {
        full_.countdown->text = left > 0 ? fmt::format("Reward in {} s", left) : "Reward earned";
    } else {
        full_.countdown->text = left > 0 ? fmt::format("Video ends in {} s", left) : "";
    }
    // For the second network exactly one of the two buttons shows at a time; for the first, close
    // always shows and skip never does.
    full_.close->setActive(f.canClose());
    full_.skip->setActive(f.canSkip());
}

void HouseAdView::sync() {
    if (!root_) build();
    GameObject* root = root_.get();
    if (root == nullptr) return;
    const Canvas* canvas = root->getComponent<Canvas>();
    const Rect cr = canvas ? canvas->rect() : Rect{0, 0, 1920, 1080};

    // A full-screen ad empties the list, which switches off every banner slot below.
    const std::vector<HouseBanner> visible =
        screen_.current() ? std::vector<HouseBanner>{} : screen_.visibleBanners();
    // Slots are only ever added, up to the largest number of banners seen at once; spare ones are
    // hidden.
    while (banners_.size() < visible.size())
        banners_.push_back(makeBanner(static_cast<int>(banners_.size())));
    // Slot i shows the i-th visible banner, not a fixed one: when the first of two goes, the
    // second moves to slot 0 and slot 1 is hidden.
    for (std::size_t i = 0; i < banners_.size(); ++i) {
        GameObject* o = banners_[i].object.get();
        if (o == nullptr) continue;
        const bool on = i < visible.size();
        if (on) fillBanner(banners_[i], visible[i], cr.w, cr.h);
        // Filled before it is switched on, so old content never shows, and switched only on a
        // change.
        if (o->activeSelf() != on) o->setActive(on);
    }

    GameObject* full = full_.object.get();
    if (full == nullptr) return;
    const HouseFullScreen* f = screen_.current();
    if (f != nullptr) fillFull(*f, cr.w, cr.h);
    if (full->activeSelf() != (f != nullptr)) full->setActive(f != nullptr);
}

}  // namespace ts::ads
