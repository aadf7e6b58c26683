/*
 * Checks where elements end up and what labels hold: rectangles from anchors, pivots and offsets,
 * scaling of an element or of the whole canvas, rows made by a LayoutGroup, rich text tags, and a
 * label's kept runs. Expected numbers mostly come from tables of cases, and a row that changes the
 * layout gets a UiWorld of its own. Two tests follow a button through its computed rectangle, the
 * fills a RecordingPainter receives and the hits of raycastAll(), since the three must agree.
 * Painter rectangles are unscaled, so they are multiplied by the call's scale to get pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ui_world.h"

namespace ts {
namespace {

using test::UiWorld;

TEST(UiLayout, AnchorsPivotsAndOffsetsPlaceRectsInCanvasUnits) {
    struct Case {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, pos, size;
        Rect expected;
    };
    // The parent is a 1000 × 500 card at the canvas's top left.
    const Case cases[] = {
        {"centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {450, 225, 100, 50}},
        {"top left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"bottom right, pivot there",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {100, 50},
         {890, 440, 100, 50}},
        {"stretched with insets",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {5, 0},
         {-30, -40},
         {20, 20, 970, 460}},
        {"stretched across, fixed height at the top",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 0},
         {0, 80},
         {0, 0, 1000, 80}},
    };
    // The width is the anchors' span times the parent's width, plus sizeDelta; the pivot sits at
    // its share of the span, moved by the position. The row with insets gives 1000 - 30 = 970, a
    // pivot at 500 + 5 = 505 and a left edge at 505 - 485 = 20. At the bottom right the span is 0,
    // so the left edge is 1000 - 10 - 100 = 890.
    for (const Case& c : cases) {
        UiWorld w;
        GameObject& card = ui::element(*w.root, "card");
        // With the parent at the canvas's origin, positions inside it equal the canvas positions
        // that rect() returns.
        ui::rt(card).place(ui::kTopLeft, {0, 0}, {1000, 500});
        GameObject& e = ui::element(card, "e");
        auto& rt = ui::rt(e);
        rt.setAnchors(c.anchorMin, c.anchorMax);
        rt.setPivot(c.pivot);
        rt.setAnchoredPosition(c.pos);
        rt.setSizeDelta(c.size);
        EXPECT_EQ(rt.rect(), c.expected) << c.what;
    }
}

// A visual scale carries to everything on the element: its children's positions and sizes,
// their text and strokes, as drawn and as hit, also through nested scales.
TEST(UiLayout, AVisualScaleCarriesToEverythingOnIt) {
    struct Case {
        const char* what;
        float outer, inner;
    };
    const Case cases[] = {{"none", 1, 1}, {"card at half", 1, 0.5f}, {"nested", 2, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld w;  // 1920 x 1080: a canvas unit is a pixel
        GameObject& panel = ui::element(*w.root, "panel");
        ui::rt(panel).place(ui::kTopLeft, {100, 100}, {800, 600});
        ui::rt(panel).setVisualScale(c.outer);
        GameObject& card = ui::element(panel, "card");
        ui::rt(card).place(ui::kCenter, {0, 0}, {400, 300});
        ui::rt(card).setVisualScale(c.inner);
        GameObject& b = ui::button(card, "b", "Go", ui::kTopLeft, {40, 20}, {200, 100});
        // With the pivot in its corner, (40, 20) is the offset of the button's top left from the
        // card's, which the sum for want relies on.
        ui::rt(b).setPivot({0, 0});
        // The card's centre in canvas units: the panel's top left plus its scaled half.
        const float k = c.outer * c.inner;
        const Vec2 centre{100 + 400 * c.outer, 100 + 300 * c.outer};
        // (-200, -150) leads from the card's centre to its corner. In the nested row k is 1.5 and
        // the centre (900, 700), so the button starts at 900 - 160 * 1.5 = 660 and 700 - 130 * 1.5
        // = 505 and measures 300 by 150.
        const Rect want{centre.x + (-200 + 40) * k, centre.y + (-150 + 20) * k, 200 * k, 100 * k};
        const Rect got = ui::rt(b).rect();
        EXPECT_NEAR(got.x, want.x, 1e-3f);
        EXPECT_NEAR(got.y, want.y, 1e-3f);
        EXPECT_NEAR(got.w, want.w, 1e-3f);
        EXPECT_NEAR(got.h, want.h, 1e-3f);
        EXPECT_NEAR(ui::rt(b).canvasScale(), k, 1e-5f);
        // Drawn where it is hit, its text scaled with it.
        test::RecordingPainter p;
        w.events.draw(p);
        bool drawn = false;
        for (const auto& call : p.calls) {
            if (call.kind == "text" && call.text == "Go") {
                EXPECT_NEAR(call.scale, k, 1e-5f) << "the text scales with it";
            }
            if (call.kind != "rect" || call.stroke > 0) continue;
            const Rect px{call.rect.x * call.scale, call.rect.y * call.scale,
                          call.rect.w * call.scale, call.rect.h * call.scale};
            if (std::fabs(px.x - want.x) < 1e-2f && std::fabs(px.w - want.w) < 1e-2f &&
                std::fabs(px.y - want.y) < 1e-2f)
                drawn = true;
        }
        EXPECT_TRUE(drawn) << "no fill at the button's rectangle";
        const auto hits = w.events.raycastAll(want.center());
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits.front()->name(), "b");
        // Just outside what is drawn, on the side away from the card's centre: not the button.
        const auto beside = w.events.raycastAll({want.x - 2, want.y - 2});
        // In the half-size row this point is (418, 333). It would be inside the button if hits
        // went by the unscaled rectangle, x 340 to 540 and y 270 to 370.
        EXPECT_TRUE(beside.empty() || beside.front()->name() != "b");
    }
}

// Slides its element down 50 units a frame, as a tween does.
struct Slide : Component {
    TS_COMPONENT(Slide)
    void update() override {
        auto& r = ui::rt(gameObject());
        // Adds to the current position, so the number of frames shows: the tween row below expects
        // exactly one move, from 100 to 150.
        r.setAnchoredPosition(r.anchoredPosition() + Vec2(0, 50));
    }
};

// Rectangles are kept until marked changed: whoever writes, the next frame draws and hits the
// new rectangle, as when every rectangle was worked out again each frame.
TEST(UiLayout, EveryWriterIsSeenByDrawingAndHittingInTheSameFrame) {
    struct Case {
        const char* writer;
        std::function<void(UiWorld&, GameObject& panel, GameObject& a, GameObject& b)> write;
        Rect pixels;  // the button b afterwards
    };
    // Before the change b is at x = 224: the panel's 100, the width of a, 100, and the group's
    // default gap of 24. With a at 150 it moves to 274; with a hidden the gap goes too, leaving
    // 100. Half the screen size halves the numbers, and a UI size of 1.5 turns 224 into 336.
    const Case cases[] = {
        {"by hand",
         [](UiWorld&, GameObject&, GameObject&, GameObject& b) {
             ui::rt(b).setSizeDelta({300, 100});
         },
         {224, 100, 300, 100}},
        {"through a parent",
         [](UiWorld&, GameObject& panel, GameObject&, GameObject&) {
             ui::rt(panel).setAnchoredPosition({300, 100});
         },
         {424, 100, 200, 100}},
        {"by the layout group, a sibling resized",
         [](UiWorld&, GameObject&, GameObject& a, GameObject&) {
             ui::rt(a).setSizeDelta({150, 100});
         },
         {274, 100, 200, 100}},
        {"by the layout group, a sibling hidden",
         [](UiWorld&, GameObject&, GameObject& a, GameObject&) { a.setActive(false); },
         {100, 100, 200, 100}},
        {"by a tween",
         [](UiWorld&, GameObject& panel, GameObject&, GameObject&) { panel.addComponent<Slide>(); },
         {224, 150, 200, 100}},
        {"by a screen-size change",
         [](UiWorld& w, GameObject&, GameObject&, GameObject&) {
             w.events.setScreenSize(960, 540);
         },
         {112, 50, 100, 50}},
        {"by the UI size",
         [](UiWorld& w, GameObject&, GameObject&, GameObject&) { w.events.setUiScale(1.5f); },
         {336, 150, 300, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        UiWorld w;  // 1920 x 1080: a canvas unit is a pixel
        GameObject& panel = ui::element(*w.root, "panel");
        ui::rt(panel).place(ui::kTopLeft, {100, 100}, {800, 600});
        GameObject& row = ui::element(panel, "row");
        ui::rt(row).place(ui::kTopLeft, {0, 0}, {0, 100});
        row.addComponent<LayoutGroup>();
        GameObject& a = ui::button(row, "a", "A", {}, {}, {100, 100});
        GameObject& b = ui::button(row, "b", "B", {}, {}, {200, 100});
        w.step();
        EXPECT_EQ(ui::rt(b).screenRect(), (Rect{224, 100, 200, 100}));
        // Without this first draw the change would meet nothing kept from before, and a rectangle
        // not marked as changed could go unnoticed.
        test::RecordingPainter before;
        w.events.draw(before);  // everything kept now

        c.write(w, panel, a, b);
        w.step();
        const Rect want = c.pixels;
        EXPECT_EQ(ui::rt(b).screenRect(), want);
        test::RecordingPainter p;
        w.events.draw(p);
        bool drawn = false;
        for (const auto& call : p.calls) {
            const Rect px{call.rect.x * call.scale, call.rect.y * call.scale,
                          call.rect.w * call.scale, call.rect.h * call.scale};
            if (call.kind == "rect" && call.stroke == 0 && std::fabs(px.x - want.x) < 0.01f &&
                std::fabs(px.y - want.y) < 0.01f && std::fabs(px.w - want.w) < 0.01f &&
                std::fabs(px.h - want.h) < 0.01f)
                drawn = true;
        }
        EXPECT_TRUE(drawn) << "not drawn at " << want.x << "," << want.y << " " << want.w << "x"
                           << want.h;
        const auto hits = w.events.raycastAll(want.center());
        // A child of b in front of it counts as a hit too, being part of the button.
        EXPECT_TRUE(!hits.empty() && (hits.front() == &b || hits.front()->parent() == &b))
            << "not hit at its centre";
    }
}

TEST(UiLayout, CanvasScalesByHeightFromTheReference) {
    struct Case {
        int w, h;
        float scale, canvasWidth, canvasHeight;
    };
    // The scale is the smaller of height / 1080 and width / 1920. At 2560 x 1080 the height
    // decides and the canvas gets wider. At 1024 x 768 the width decides, 0.533 against 0.711, and
    // the canvas gets taller: 768 / 0.533 is 1440.
    for (const Case& c :
         {Case{1280, 720, 720.0f / 1080, 1920, 1080}, Case{3840, 2160, 2, 1920, 1080},
          Case{2560, 1080, 1, 2560, 1080}, Case{1024, 768, 1024.0f / 1920, 1920, 1440}}) {
        UiWorld w(c.w, c.h);
        auto* canvas = w.root->getComponent<Canvas>();
        EXPECT_FLOAT_EQ(canvas->scaleFactor(), c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(canvas->rect().w, c.canvasWidth) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(canvas->rect().h, c.canvasHeight) << c.w << "x" << c.h;
        // A round button stays touch-sized: at least 64 px at 720p.
        GameObject& b = ui::iconButton(*w.root, "b", Icon::Pause, ui::kCenter, {0, 0});
        // 64 px at a height of 720 is 96 canvas units, so the limit grows with the scale: 64 px at
        // 1280 x 720, 192 px at 3840 x 2160.
        EXPECT_GE(ui::rt(b).screenRect().h, 64.0f * c.scale * 1080 / 720 - 0.01f);
    }
}

TEST(UiLayout, LayoutGroupRowsChildrenAndFitsItsWidth) {
    UiWorld w;
    GameObject& row = ui::element(*w.root, "row");
    ui::rt(row).place(ui::kLeft, {0, 0}, {0, 100});
    auto& lg = row.addComponent<LayoutGroup>();
    lg.spacing = 10;
    lg.padLeft = 5;
    lg.padRight = 5;
    for (int i = 0; i < 3; ++i)
        ui::rt(ui::element(row, "c" + std::to_string(i))).setSizeDelta({50, 50});
    row.child(1)->setActive(false);  // hidden children take no room
    // Called directly, so the result can be read without running a frame.
    lg.apply();
    // Two visible children have one gap between them, which makes 120. The third child follows the
    // first at 5 + 50 + 10 = 65, and the row itself starts at x = 0.
    EXPECT_FLOAT_EQ(ui::rt(row).sizeDelta().x, 5 + 50 + 10 + 50 + 5);
    EXPECT_FLOAT_EQ(ui::rt(*row.child(2)).rect().x, 65);
}

TEST(UiRichText, ParsesTagsAndKeepsMalformedOnesAsText) {
    const TextRun base{"", false, Color::rgb(0x000000), 36};
    struct Run {
        std::string text;
        bool bold;
        int color;
        float size;
    };
    struct Case {
        const char* input;
        std::vector<Run> runs;
    };
    // A tag works when it is known, its value can be read and its closing tag comes in proper
    // order; otherwise it stays in the text as part of the run around it. In the crossed row the
    // closing b arrives while size is open, so both b tags stay as text, yet the size pair still
    // sets its content to 50. Empty input gives no runs rather than one empty run.
    const Case cases[] = {
        {"plain", {{"plain", false, 0x000000, 36}}},
        {"a <b>bold</b> word",
         {{"a ", false, 0, 36}, {"bold", true, 0, 36}, {" word", false, 0, 36}}},
        {"<color=#FF8000>orange</color>!", {{"orange", false, 0xFF8000, 36}, {"!", false, 0, 36}}},
        {"<size=60>big</size>", {{"big", false, 0, 60}}},
        {"<b><color=#00FF00>both</color></b>", {{"both", true, 0x00FF00, 36}}},
        {"<color=red>named</color>", {{"named", false, 0xFF0000, 36}}},
        {"<b>open only", {{"<b>open only", false, 0, 36}}},
        {"close only</b>", {{"close only</b>", false, 0, 36}}},
        {"<color=#GG0000>bad</color>", {{"<color=#GG0000>bad</color>", false, 0, 36}}},
        {"<size=abc>x</size>", {{"<size=abc>x</size>", false, 0, 36}}},
        {"<i>unknown</i>", {{"<i>unknown</i>", false, 0, 36}}},
        {"1 < 2 and <b>3</b>", {{"1 < 2 and ", false, 0, 36}, {"3", true, 0, 36}}},
        {"<b>crossed <size=50>tags</b></size>",
         {{"<b>crossed ", false, 0, 36}, {"tags</b>", false, 0, 50}}},
        {"no end <b", {{"no end <b", false, 0, 36}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto runs = parseRichText(c.input, base);
        // Stops on a wrong count, because the loop below uses one index for both lists.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.input;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.input;
            EXPECT_EQ(runs[i].bold, c.runs[i].bold) << c.input;
            EXPECT_EQ(runs[i].color, Color::rgb(c.runs[i].color)) << c.input;
            EXPECT_EQ(runs[i].size, c.runs[i].size) << c.input;
        }
    }
}

TEST(UiLabel, TextIsReadableAndSettableHeadless) {
    UiWorld w;
    GameObject& o = ui::label(*w.root, "coinText", "0", ui::kTopRight, {-20, 20}, {300, 80});
    auto* l = o.getComponent<Label>();
    l->text = "1000";
    EXPECT_EQ(w.engine.find("coinText")->getComponent<Label>()->text, "1000");
    EXPECT_FALSE(l->raycastTarget) << "labels do not block the pointer";
}

// The label keeps its parsed runs; every change to what they depend on is seen.
TEST(UiLabel, RunsFollowEveryChangeToTextAndStyle) {
    UiWorld w;
    auto* l =
        ui::label(*w.root, "l", "<b>Go</b> on", ui::kCenter, {}, {300, 80}).getComponent<Label>();
    // Works out the expected runs from the label's present fields, whatever the label has kept.
    // With richText off, the text is one run with its tags left in.
    auto fresh = [&] {
        TextRun base{"", l->bold, l->color, l->fontSize};
        if (!l->richText)
            return std::vector<TextRun>{TextRun{l->text, l->bold, l->color, l->fontSize}};
        return parseRichText(l->text, base);
    };
    // The changes pile up on one label, in this order. The first does nothing and checks the
    // initial parse; the last sets new text while richText is off, so its b tags must come out as
    // plain characters.
    const std::function<void()> changes[] = {
        [] {},
        [&] { l->text = "<color=red>Stop</color>"; },
        [&] { l->bold = true; },
        [&] {
            l->color = Color{0.2f, 0.4f, 0.6f, 1};
        },
        [&] { l->fontSize = 50; },
        [&] { l->richText = false; },
        [&] { l->text = "plain <b>now</b>"; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        // Reading runs() after each change makes the label keep a result, which the next change
        // then has to outdate.
        EXPECT_EQ(l->runs(), fresh()) << "change " << i;
    }
}

}  // namespace
}  // namespace ts
