#pragma once
// The UI toolkit: canvases, rectangle layout, images, labels, buttons, sliders, scrollbars,
// scroll views, outlines and the event system. Widgets are components on engine objects, so
// a panel is an object and its visibility is its active flag through the hierarchy. Layout,
// hit testing, events and widget state work headless; drawing goes through a UiPainter that
// the GL renderer (ui_renderer.h) implements after the 3D frame.
//
// Coordinates. Canvas units come from a 1920×1080 reference scaled by the screen's height: a
// canvas is 1080 units tall and screen width / scale units wide. On screens narrower than 16:9
// it is scaled by width instead (1920 units wide, taller than 1080), so that layouts made for
// 16:9 never fall off the sides. Rectangles have their origin at the top left, y growing down,
// in canvas units (RectTransform::rect) or screen pixels (screenRect). Anchors and pivots are
// fractions of the parent's rectangle with (0, 0) at its top left.
//
// Events. The event system reads the Input service's touches at the start of every frame (the
// mouse counts as one): a press goes to the nearest pressable ancestor of the topmost element
// under the pointer, a drag to the nearest draggable one (a scroll view takes a drag that
// starts on one of its buttons, and the button's click is then cancelled), a click fires when
// the press ends over the element it began on. Keyboard and controller focus: arrows and the
// d-pad move among interactable selectables, Return and pad A press, Escape and pad B call
// the back handler.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/pressable.h"
#include "platform/ui/style.h"

namespace ts {

class EventSystem;
class UiPainter;
class LayoutGroup;
class Button;
class ScrollView;
class RectMask;
class Selectable;
class Outline;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float xMax() const { return x + w; }
    float yMax() const { return y + h; }
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    Vec2 min() const { return {x, y}; }
    Vec2 size() const { return {w, h}; }
    bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Rect inset(float d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
    Rect intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

// A listener list: buttons' clicks, sliders' and scrollbars' value changes.
template <class... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;
    void addListener(Listener l) { listeners_.push_back(std::move(l)); }
    void removeAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }
    void invoke(Args... args) const {
        // A copy: a listener may add or remove listeners, or destroy the widget.
        auto copy = listeners_;
        for (auto& l : copy)
            if (l) l(args...);
    }

  private:
    std::vector<Listener> listeners_;
};

// --------------------------------------------------------------------------- canvas, layout

class Canvas final : public Component {
  public:
    TS_COMPONENT(Canvas)
    static constexpr float kReferenceWidth = 1920.0f;
    static constexpr float kReferenceHeight = 1080.0f;

    int sortOrder = 0;  // higher draws later, on top, and is hit first
    // Drawn this much smaller than the screen alone asks for (content that must fit into
    // less room than the window, beside ads); 1 by default.
    float contentScale() const { return contentScale_; }
    void setContentScale(float k);

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // What the screen alone asks for: by height, or by width below 16:9.
    float screenScale() const;
    // The whole canvas in canvas units.
    Rect rect() const;
    Vec2 screenSize() const;

    void onEnable() override { engine().liveList<Canvas>().join(*this, liveSlot_); }
    void onDisable() override { engine().liveList<Canvas>().leave(liveSlot_); }

  private:
    const EventSystem* events() const;
    std::size_t liveSlot_ = LiveList<Canvas>::kOut;
    mutable const EventSystem* events_ = nullptr;
    mutable std::uint64_t eventsStamp_ = 0;
    float contentScale_ = 1.0f;
};

class RectTransform final : public Component {
  public:
    TS_COMPONENT(RectTransform)
    const Vec2& anchorMin() const { return anchorMin_; }
    const Vec2& anchorMax() const { return anchorMax_; }
    const Vec2& pivot() const { return pivot_; }
    const Vec2& anchoredPosition() const { return anchoredPosition_; }  // pivot from anchor
    const Vec2& sizeDelta() const { return sizeDelta_; }  // size beyond the anchors' span
    // Draw-and-hit scale about the pivot (pulses, pop-ins, a card shrunk to fit): everything on
    // it follows, positions, sizes, text and strokes alike, and layout below it works in its
    // own unscaled units.
    float visualScale() const { return visualScale_; }
    // Draw-only opacity of it and everything on it (a panel fading in); presses are unaffected.
    float visualAlpha() const { return visualAlpha_; }

    // Every write that changes a value marks this element and everything below it changed
    // (their rectangles are worked out again when next asked for, through the placement's
    // Layout mark) and counts a change here and on every element above (changesBelow), where
    // layout groups and scroll views look to skip work. Writing the value already there marks
    // nothing.
    void setAnchorMin(Vec2 v) { write(anchorMin_, v); }
    void setAnchorMax(Vec2 v) { write(anchorMax_, v); }
    void setAnchors(Vec2 min, Vec2 max) {
        write(anchorMin_, min);
        write(anchorMax_, max);
    }
    void setPivot(Vec2 v) { write(pivot_, v); }
    void setAnchoredPosition(Vec2 v) { write(anchoredPosition_, v); }
    void setSizeDelta(Vec2 v) { write(sizeDelta_, v); }
    void setVisualScale(float v) { write(visualScale_, v); }
    void setVisualAlpha(float v) { write(visualAlpha_, v); }

    // One anchor point; the pivot defaults to the same point of the element.
    void place(Vec2 anchor, Vec2 position, Vec2 size, std::optional<Vec2> pivotAt = {});
    // Fills the parent less insets.
    void stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);

    Rect rect() const;        // canvas units, as drawn and hit
    Rect screenRect() const;  // screen pixels
    bool containsScreenPoint(Vec2 p) const { return screenRect().contains(p); }
    Canvas* canvas() const;
    // The rectangle of this element inside a parent rectangle, both in the parent's own units,
    // before any visual scale (layout works in these).
    Rect rectIn(const Rect& parent) const;
    // This element's rectangle in its parent's own units (what rectIn gives), and the units
    // its children are laid out in: the same rectangle, since its own visual scale applies to
    // them too.
    Rect localRect() const;
    // Canvas units per unit of this element's children (the product of the visual scales
    // from the canvas down, its own included).
    float canvasScale() const;

    // From an element's own units to canvas units: a uniform scale and an offset.
    struct ToCanvas {
        float scale = 1;
        Vec2 offset{0, 0};
        Vec2 point(Vec2 p) const { return p * scale + offset; }
        Rect rect(const Rect& r) const {
            return {r.x * scale + offset.x, r.y * scale + offset.y, r.w * scale, r.h * scale};
        }
        // Then scaled by k about `centre` (given in the element's own units).
        ToCanvas scaledAbout(Vec2 centre, float k) const {
            return {scale * k, offset + centre * (1 - k) * scale};
        }
    };
    // The local rectangle and the mapping of its children's units to the canvas: kept from
    // the last time they were worked out until this element or one above it changes, it is
    // moved to another parent, or the screen, the UI size or a canvas's scale changes.
    void placement(Rect* local, ToCanvas* toCanvas) const;
    // Worked out from the parent's placement, as the canvas traversal has it at hand.
    void placementIn(const Rect& parent, const ToCanvas& parentXf, Rect* local,
                     ToCanvas* toCanvas) const;

    // Changes written to this element or anything below it (and their coming and going), a
    // count that only rises.
    std::uint64_t changesBelow() const { return changesBelow_; }
    // Every rectangle of every canvas depends on these: the screen's size, the UI size, a
    // canvas's content scale. Counts up on each change.
    static std::uint64_t screenStamp();
    static void screenChanged();

    void onEnable() override { changed(); }
    void onDisable() override { changed(); }

    // What else is on the element, looked up once: components are only ever added to an
    // object, so the list is kept until it grows. The traversal, drawing and the pointer cast
    // read these instead of searching the components every frame.
    struct Parts {
        LayoutGroup* layout = nullptr;
        Button* button = nullptr;
        ScrollView* scroll = nullptr;
        RectMask* mask = nullptr;
        Selectable* selectable = nullptr;
        std::vector<Component*> drawn;  // graphics, sliders and scrollbars, in order
        std::vector<Outline*> outlines;
        std::vector<Component*> hittable;  // graphics, sliders, scrollbars that may take rays
    };
    const Parts& parts() const;

  private:
    template <class T>
    void write(T& field, const T& value) {
        if (field == value) return;
        field = value;
        changed();
    }
    void changed();
    bool cacheValid() const;

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{0, 0};
    Vec2 sizeDelta_{100, 100};
    float visualScale_ = 1.0f;
    float visualAlpha_ = 1.0f;
    std::uint64_t changesBelow_ = 0;
    // The kept placement.
    mutable Rect local_;
    mutable ToCanvas xf_;
    mutable std::uint64_t stamp_ = 0;  // screenStamp when kept; 0: nothing kept
    mutable const GameObject* keptParent_ = nullptr;
    mutable Parts parts_;
    mutable std::size_t partsOf_ = ~std::size_t{0};  // the component count parts_ was made from
};

// Lays out its active children in a row or column: fixed child sizes, spacing, padding; with
// fitContent, the group's own size follows its children (a scroll view's content).
class LayoutGroup : public Component {
  public:
    TS_COMPONENT(LayoutGroup)
    enum class Axis { Horizontal, Vertical };
    Axis axis = Axis::Horizontal;
    float spacing = 24;
    float padLeft = 0, padTop = 0, padRight = 0, padBottom = 0;
    bool fitContent = true;
    // Lays the children out again when something under the group changed since the last time
    // (a child's size, a child shown, hidden, added or removed) or its own settings did.
    void apply();
    void start() override { apply(); }
    void lateUpdate() override { apply(); }

  private:
    struct Settings {
        Axis axis;
        float spacing, padLeft, padTop, padRight, padBottom;
        bool fitContent;
        bool operator==(const Settings&) const = default;
    };
    std::uint64_t seen_ = ~std::uint64_t{0};
    Settings seenSettings_{};
    std::size_t seenChildren_ = 0;
};

// Clips everything below it to its rectangle (scroll views do this themselves).
class RectMask : public Component {
  public:
    TS_COMPONENT(RectMask)
};

// --------------------------------------------------------------------------- graphics

enum class Icon {
    None,
    Lock,
    Coin,
    Pause,
    Play,
    Camera,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Gear,
    Star,
    Back,
    Home,
    Retry,
    Close,
    Check,
    Cart,
    Video,
    Music,
    Sound,
    Trophy,
    Car,
    SteeringWheel,
    GasPedal,
    BrakePedal,
    Tilt,
    Plus,
    Hand,
    Info,
    Share,
    NoAds,
    Eye,
    Zoom,
    Paint
};
std::string_view iconName(Icon icon);

// A named picture: an icon drawn in code over a fill. Images compare sprites by value.
struct Sprite {
    std::string name;
    Icon icon = Icon::None;
    Color fill{1, 1, 1, 1};
    Color iconColor{1, 1, 1, 1};
    bool operator==(const Sprite&) const = default;
};

class Graphic : public Component {
  public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    // r in canvas units; tint is the selectable's look times the inherited fade.
    virtual void draw(UiPainter& p, const Rect& r, const Color& tint) const = 0;
    RectTransform* rectTransform() const;
};

class Image : public Graphic {
  public:
    TS_COMPONENT(Image)
    float cornerRadius = 0;  // style::kRound for a pill or circle
    std::optional<Sprite> sprite;
    Icon icon = Icon::None;  // drawn over the fill when no sprite gives one
    Color iconColor{1, 1, 1, 1};
    float iconSize = 0.56f;  // of the shorter side
    bool shadow = false;     // a soft drop shadow under the shape
    bool gloss = false;      // a light top edge fading into the colour
    float borderWidth = 0;
    Color borderColor{1, 1, 1, 1};
    bool fill = true;  // false draws the icon only

    float radiusFor(const Rect& r) const;
    void draw(UiPainter& p, const Rect& r, const Color& tint) const override;
};

enum class TextAlign {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};

// A stretch of text in one style, the result of rich-text parsing.
struct TextRun {
    std::string text;
    bool bold = false;
    Color color{1, 1, 1, 1};
    float size = 36;
    bool operator==(const TextRun&) const = default;
};

// Rich text: <b>…</b>, <color=#RRGGBB>…</color> (also #RRGGBBAA and a few names such as
// red, white, yellow), <size=N>…</size>. A tag that is malformed, unknown or left unclosed
// and a closing tag with no open match are kept as plain text. Runs of the same style merge.
std::vector<TextRun> parseRichText(std::string_view text, const TextRun& base);

class Label : public Graphic {
  public:
    TS_COMPONENT(Label)
    Label() {
        color = style::kInk;
        raycastTarget = false;
    }
    explicit Label(std::string t, float size = style::kBody, Color c = style::kInk)
        : text(std::move(t)), fontSize(size) {
        color = c;
        raycastTarget = false;
    }
    std::string text;
    float fontSize = style::kBody;
    bool bold = false;
    bool richText = true;
    TextAlign alignment = TextAlign::Center;
    bool wrap = false;    // break lines at spaces to fit the width
    bool bestFit = true;  // shrink (to half at most) when the text is too wide
    bool shadow = false;  // a soft dark shadow, for text over the 3D picture

    // Parsed again only when the text or the base style changed since the last call.
    const std::vector<TextRun>& runs() const;
    void draw(UiPainter& p, const Rect& r, const Color& tint) const override;

  private:
    mutable TextRun parsedBase_;
    mutable bool parsedRich_ = false, parsed_ = false;
    mutable std::vector<TextRun> runs_;
};

// --------------------------------------------------------------------------- interaction

// Something the event system routes pointer events to.
class PointerTarget : public Component {
  public:
    virtual bool wantsPress() const { return false; }
    virtual bool wantsDrag() const { return false; }
    // Drags that start at once (sliders) rather than after the drag threshold (scroll views).
    virtual bool dragsAtOnce() const { return false; }
    virtual void pointerDown(Vec2 /*canvasPos*/) {}
    virtual void pointerUp() {}
    virtual void pressCancelled() {}
    virtual void click() {}
    virtual void beginDrag(Vec2 /*canvasPos*/) {}
    virtual void drag(Vec2 /*canvasPos*/, Vec2 /*canvasDelta*/) {}
    virtual void endDrag() {}
    virtual void scroll(float /*steps*/) {}
};

// A control that can be interactable, hovered, pressed and focused.
class Selectable : public PointerTarget {
  public:
    bool interactable = true;
    // Keyboard and controller order: among the shown controls that have one (1, 2, …), focus
    // starts on the lowest, and down or right moves to the next, up or left to the one
    // before. 0: placed by position only.
    int focusOrder = 0;
    struct Tints {
        Color normal{1, 1, 1, 1};
        Color highlighted{0.94f, 0.96f, 1.0f, 1};
        Color pressed{0.80f, 0.84f, 0.90f, 1};
        Color disabled{0.72f, 0.74f, 0.78f, 0.75f};
    } tints;

    // Interactable, enabled and shown.
    bool isInteractable() const;
    bool hovered() const { return hovered_; }
    // Held down by a pointer that is still over it (pedals read this every frame).
    bool isHeld() const { return holders_ > 0 && pressOver_; }
    Color currentTint() const;

    bool wantsPress() const override { return true; }
    void pointerDown(Vec2 canvasPos) override;
    void pointerUp() override;
    void pressCancelled() override;
    // Keyboard and controller: a left/right step on a focused control (sliders use it).
    virtual bool step(int /*direction*/) { return false; }
    virtual void submit() {}
    void onDisable() override;

  private:
    friend class EventSystem;
    bool hovered_ = false;
    int holders_ = 0;
    bool pressOver_ = true;
};

class Button : public Selectable, public Pressable {
  public:
    TS_COMPONENT(Button)
    UiEvent<> onClick;

    // Calls an operation of a component by name on click, through a weak handle.
    void addOperation(Component& target, std::string_view operation);

    // Fires the click list; false (and nothing happens) when not interactable or hidden.
    bool press() override;
    void click() override { press(); }
    void submit() override { press(); }
};

class Slider : public Selectable {
  public:
    TS_COMPONENT(Slider)
    UiEvent<float> onValueChanged;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Color trackColor = style::kTrack;
    Color fillColor = style::kPrimary;
    Color knobColor = style::kPaper;

    float value() const { return value_; }
    // Clamped to the range; the change notification fires when the value changes, also when
    // code sets it.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    float normalizedValue() const;
    void setNormalizedValue(float t) { setValue(minValue + t * (maxValue - minValue)); }
    void setRange(float lo, float hi);

    bool wantsDrag() const override { return true; }
    bool dragsAtOnce() const override { return true; }
    void pointerDown(Vec2 canvasPos) override;
    void drag(Vec2 canvasPos, Vec2 delta) override;
    bool step(int direction) override;

    void drawSlider(UiPainter& p, const Rect& r, const Color& tint) const;

  private:
    float clampValue(float v) const;
    void setFromPointer(Vec2 canvasPos);
    float value_ = 0;
};

class Scrollbar : public Selectable {
  public:
    TS_COMPONENT(Scrollbar)
    enum class Direction { Horizontal, Vertical };
    Direction direction = Direction::Horizontal;
    UiEvent<float> onValueChanged;
    float size = 0.25f;  // the handle's share of the track, 0..1
    Color trackColor = style::kTrack;
    Color handleColor = style::kPrimary;

    float value() const { return value_; }
    void setValue(float v);  // 0..1; notifies on change
    void setValueWithoutNotify(float v);

    bool wantsDrag() const override { return true; }
    bool dragsAtOnce() const override { return true; }
    void pointerDown(Vec2 canvasPos) override;
    void drag(Vec2 canvasPos, Vec2 delta) override;
    bool step(int direction) override;

    void drawScrollbar(UiPainter& p, const Rect& r, const Color& tint) const;

  private:
    float grab_ = 0.5f;  // where on the handle the pointer holds it
    float value_ = 0;
};

// A viewport that scrolls its content sideways (or up and down) by drag, wheel and scrollbar.
// Put it on the viewport object; the content is a child whose width is larger than the
// viewport's (a LayoutGroup with fitContent sizes it). Position 0 shows the content's start,
// 1 its end. It clips the content to the viewport.
class ScrollView : public PointerTarget {
  public:
    TS_COMPONENT(ScrollView)
    bool horizontal = true;
    bool inertia = true;
    // The content keeps its own size across the scroll direction and stands centred there,
    // and a content that fits stands in the middle (a card that scrolls only when it is
    // taller than the window). Set it before setContent.
    bool centred = false;
    float decelerationRate = 0.135f;  // velocity left after one second

    void setContent(GameObject& content);
    GameObject* content() const { return content_.get(); }
    // Links a scrollbar both ways: its value moves the content, dragging moves its value.
    void setScrollbar(Scrollbar& bar);
    Scrollbar* scrollbar() const { return scrollbar_.get(); }

    float normalizedPosition() const { return position_; }
    void setNormalizedPosition(float t);
    // How far the content can travel, in canvas units (0 when it fits).
    float scrollRange() const;

    bool wantsDrag() const override { return true; }
    void beginDrag(Vec2 canvasPos) override;
    void drag(Vec2 canvasPos, Vec2 delta) override;
    void endDrag() override;
    void scroll(float steps) override;
    void update() override;
    void lateUpdate() override { apply(); }

    void apply();  // places the content for the current position

  private:
    Handle<GameObject> content_;
    Handle<Scrollbar> scrollbar_;
    float position_ = 0;
    float velocity_ = 0;  // canvas units per second
    bool dragging_ = false;
    bool syncing_ = false;
};

// Keeps a card built at a fixed size (its sizeDelta) inside its parent at any window shape and
// UI size: it shrinks (its visual scale) to the parent's width, and to its height as well unless
// the parent scrolls it (ui::fitCard). It never grows.
class FitToParent : public Component {
  public:
    TS_COMPONENT(FitToParent)
    void update() override;
    void lateUpdate() override { update(); }
};

// A highlight ring around its object's rectangle; switch it with setEnabled.
class Outline : public Component {
  public:
    TS_COMPONENT(Outline)
    Color color = style::kCoin;
    float width = style::kOutlineWidth;
    float offset = 4;
};

// --------------------------------------------------------------------------- drawing

// What the toolkit asks of a renderer. Coordinates in canvas units; `scale` turns them into
// pixels and is set per canvas before its elements draw.
class UiPainter {
  public:
    virtual ~UiPainter() = default;
    float scale = 1;
    bool highContrast = false;  // the event system's, for the frame being drawn
    virtual void setClip(const Rect* r) = 0;
    // A rounded rectangle filled top-to-bottom from `top` to `bottom`; stroke > 0 draws only a
    // ring of that width; softness blurs the edge (shadows).
    virtual void roundRect(const Rect& r, float radius, Color top, Color bottom, float stroke = 0,
                           float softness = 0) = 0;
    // A soft shadow (the colour `shade`) with a rounded rectangle over it; a painter may leave
    // out the shadow's part the rectangle covers.
    virtual void shadowedRect(const Rect& shadow, Color shade, float softness, const Rect& r,
                              float radius, Color top, Color bottom) {
        roundRect(shadow, radius, shade, shade, 0, softness);
        roundRect(r, radius, top, bottom);
    }
    // A rounded bar from a to b (lines of icons).
    virtual void capsule(Vec2 a, Vec2 b, float width, Color c) = 0;
    // aaEdges: bit i smooths the edge facing corner i; inner edges of a fan or a split quad
    // are left hard so that no seam shows between the pieces.
    virtual void triangle(Vec2 a, Vec2 b, Vec2 c, Color color, int aaEdges = 7) = 0;
    struct TextStyle {
        TextAlign align = TextAlign::Center;
        bool wrap = false;
        bool bestFit = true;
        bool shadow = false;
    };
    virtual void text(const std::vector<TextRun>& runs, const Rect& r, const TextStyle& s) = 0;

    // Built on the above.
    void fill(const Rect& r, float radius, Color c) { roundRect(r, radius, c, c); }
    void circle(Vec2 center, float radius, Color c) {
        fill({center.x - radius, center.y - radius, 2 * radius, 2 * radius}, radius, c);
    }
    void ring(Vec2 center, float radius, float width, Color c) {
        roundRect({center.x - radius, center.y - radius, 2 * radius, 2 * radius}, radius, c, c,
                  width);
    }
};

// Draws an icon into a square box.
void drawIcon(UiPainter& p, Icon icon, const Rect& box, Color c);

// --------------------------------------------------------------------------- event system

class EventSystem : public EngineSystem {
  public:
    explicit EventSystem(Engine& engine);
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    static EventSystem* current();

    // Both mark every canvas's rectangles changed (RectTransform::screenChanged).
    void setScreenSize(int width, int height);
    Vec2 screenSize() const { return screen_; }
    // The player's UI size (0.8 to 1.5): every canvas, text included, scales by it.
    void setUiScale(float s);
    float uiScale() const { return uiScale_; }
    // High contrast: text in pure black or white, panels opaque, buttons outlined.
    void setHighContrast(bool on) { highContrast_ = on; }
    bool highContrast() const { return highContrast_; }

    // --- the pointer cast ---
    // Elements under a screen point, topmost first (graphics that take rays, inside clips).
    std::vector<GameObject*> raycastAll(Vec2 screenPos) const;
    // Is the pointer (the mouse, or the finger on a touch screen) over any UI element?
    bool isPointerOverUi() const;
    bool isPointerOverUi(Vec2 screenPos) const { return !raycastAll(screenPos).empty(); }

    // --- pointer events; beginFrame feeds these from the Input service ---
    void pointerDown(int pointerId, Vec2 screenPos);
    void pointerMove(int pointerId, Vec2 screenPos);
    void pointerUp(int pointerId, Vec2 screenPos);
    void hover(Vec2 screenPos);
    void scroll(Vec2 screenPos, float steps);
    float dragThreshold = 12;  // screen pixels before a press becomes a drag

    // --- focus navigation ---
    enum class Direction { Up, Down, Left, Right };
    void navigate(Direction d);
    void submit();
    void back();
    bool keyboardNavigation = true;  // scenes that drive with the arrows turn it off
    void setBackHandler(std::function<void()> handler) { onBack_ = std::move(handler); }
    // Something drawn over every scene (a full-screen ad) hears Escape and pad B first and
    // answers true when it takes them; the scene's back handler then hears nothing, and it
    // never hears them while the engine is held.
    void setOverlayBack(std::function<bool()> handler) { overlayBack_ = std::move(handler); }
    Selectable* focused() const { return focused_.get(); }
    void setFocus(Selectable* s, bool visible = true);
    bool focusVisible() const { return focusVisible_ && focused_; }

    // Every successful button press (the click sound listens here).
    std::function<void(Button&)> onAnyClick;

    void beginFrame() override;

    // --- traversal ---
    struct Item {
        GameObject* object;
        Rect rect;   // canvas units
        Rect clip;   // canvas units; everything outside is cut away
        float fade;  // 1, less below a non-interactable control
        Canvas* canvas;
        float scale = 1;  // canvas units per unit of the element's own (its visual scales)
    };
    // Every shown element of every canvas, in draw order (lower canvases first).
    std::vector<Item> collect() const;
    // Every shown control the player can press or drag (buttons, sliders, scrollbars, the
    // steering wheel, sticks), on canvases below `belowSortOrder`, with the part of it that
    // is not clipped away, in screen pixels; `enabled` is false for a control that is shown
    // but not interactable. Draw order.
    struct Control {
        GameObject* object;
        Rect screen;
        bool enabled;
    };
    std::vector<Control> controls(int belowSortOrder = 1 << 30) const;
    void draw(UiPainter& p) const;

  private:
    struct Track {
        int id;
        Handle<PointerTarget> press;
        Handle<PointerTarget> dragTarget;
        Vec2 start;
        Vec2 last;
        bool dragging = false;
        bool cancelled = false;
        Vec2 pressedAt{0, 0};  // the pressed control's centre on screen at the press
    };
    Track* track(int id);
    // Where the finger is as the pressed control sees it: a control that the layout moved
    // (a banner arriving under the pedals) takes the finger along, so only the finger's own
    // movement slides it off.
    Vec2 onPressed(const Track& t, Vec2 screenPos) const;
    static Vec2 toCanvas(const Canvas* c, Vec2 screenPos);
    std::vector<Item> hitsAt(Vec2 screenPos) const;
    bool isOver(const PointerTarget& t, Vec2 screenPos) const;
    std::vector<Selectable*> candidates() const;
    void reveal(Selectable& s);  // scrolls a list so that its focused item shows

    Engine& engine_;
    Vec2 screen_{1280, 720};
    float uiScale_ = 1.0f;
    bool highContrast_ = false;
    std::vector<Track> tracks_;
    Handle<Selectable> hovered_;
    Handle<Selectable> focused_;
    bool focusVisible_ = false;
    std::function<void()> onBack_;
    std::function<bool()> overlayBack_;
    Vec2 lastPointer_{-1, -1};
    Vec2 lastStick_{0, 0};
};

// --------------------------------------------------------------------------- builders

// Is the pointer over any UI element of the current game? False when it has no event system.
namespace ui {
bool isPointerOverUi();
}

// Quick construction of the usual widgets, in the game's style. Each returns the object; the
// widget is its component. Sizes and positions in canvas units.
namespace ui {

GameObject& canvas(Engine& e, std::string name, int sortOrder = 0);
// An element with a RectTransform under a parent.
GameObject& element(GameObject& parent, std::string name);
RectTransform& rt(GameObject& o);

// A full-size panel (dimmed backdrop when `dim`), hidden or shown by its active flag.
GameObject& panel(GameObject& parent, std::string name, Color color = style::kDim);
// A rounded card with a soft shadow.
GameObject& card(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                 Color color = style::kCard);
GameObject& image(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                  Color color, float radius = 0, Icon icon = Icon::None);
GameObject& label(GameObject& parent, std::string name, std::string text, Vec2 anchor, Vec2 pos,
                  Vec2 size, float fontSize = style::kBody, Color color = style::kInk,
                  TextAlign align = TextAlign::Center);
// A pill button with a text and an optional icon before it.
GameObject& button(GameObject& parent, std::string name, std::string text, Vec2 anchor, Vec2 pos,
                   Vec2 size, Color color = style::kPrimary, Icon icon = Icon::None);
// A round icon button.
GameObject& iconButton(GameObject& parent, std::string name, Icon icon, Vec2 anchor, Vec2 pos,
                       float diameter = style::kRoundButton, Color color = style::kPrimary);
GameObject& slider(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size,
                   float value = 0);
GameObject& scrollbar(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size);
// A horizontal scroll view: returns the viewport (ScrollView); its first child is the content
// (a LayoutGroup) to put items into.
GameObject& scrollView(GameObject& parent, std::string name, Vec2 anchor, Vec2 pos, Vec2 size);
// Fits `card` into its parent panel (FitToParent); with `scroll`, the panel scrolls it up and
// down when it is taller than the room (drag, wheel, and the focus brings controls into view).
void fitCard(GameObject& card, bool scroll = true);

// Anchors.
inline constexpr Vec2 kTopLeft{0, 0}, kTop{0.5f, 0}, kTopRight{1, 0}, kLeft{0, 0.5f},
    kCenter{0.5f, 0.5f}, kRight{1, 0.5f}, kBottomLeft{0, 1}, kBottom{0.5f, 1}, kBottomRight{1, 1};

}  // namespace ui
}  // namespace ts
