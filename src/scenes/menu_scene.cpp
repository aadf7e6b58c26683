// The "Main Menu" scene: the showroom set, the three cameras and every panel, wired to the
// menu's controllers. The controllers hold the rules; this file only builds and connects.

#include "scenes/menu_scene.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "cameras/orbit_cameras.h"
#include "cameras/showroom_cameras.h"
#include "cameras/view_width.h"
#include "content/course.h"
#include "content/vehicle_models.h"
#include "content/vehicles.h"
#include "menu/car_specs.h"
#include "menu/horizontal_view_controller.h"
#include "menu/level_progress.h"
#include "menu/menu_manager.h"
#include "menu/paint_palette.h"
#include "menu/store_manager.h"
#include "platform/ads/ad_free_area.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/controls_panel.h"
#include "scenes/demo_mode.h"
#include "scenes/level_scene.h"
#include "scenes/menu_fit.h"
#include "scenes/options_panel.h"
#include "scenes/splash_screen.h"
#include "scenes/tilt_offer.h"
#include "state/keys.h"

namespace ts {
namespace {

using namespace ui;

// The scene builder indexes a three-entry array of paint material handles with this count, so a
// fourth garage car also needs its own material in CarSpecs and an entry in that array.
constexpr int kGarageCars = 3;
// A point 0.9 above the middle of the stage. The three cameras start out looking at it, and the
// garage and store cameras also take it as their target through the "CarFocus" object.
const Vec3 kFocus{0, 0.9f, 0};

// ------------------------------------------------------------------------------ 3D helpers

GameObject& part(Engine& e, GameObject& parent, const std::string& name, const MeshHandle& mesh,
                 const Vec3& pos, const Vec3& scale, const Color& color,
                 const Vec3& euler = {0, 0, 0}) {
    return vehicle_models::meshPart(e, parent, name, mesh, pos, scale, color, euler).gameObject();
}

// The position is local to the parent. With a null parent the object stands at the root of the
// scene, so the same numbers are then world coordinates, as for "CarFocus".
GameObject& empty(Engine& e, GameObject* parent, const std::string& name,
                  const Vec3& pos = {0, 0, 0}) {
    GameObject& o = e.create(name, parent);
    o.transform().setLocalPosition(pos);
    return o;
}

// The showroom's surfaces: a textured floor, ribbed panels, a brushed stage.
void surface(GameObject& o, Surface s) {
    if (auto* r = o.getComponent<MeshRenderer>()) r->material().surface = s;
}

// The hierarchy is Showroom, Stage, Turntable, and under that GarageCars and StoreVehicles. The
// last three come back through the reference parameters for the caller to fill with models. Both
// vehicle groups share the turntable and its centre, so just one of them may be active at a time;
// MenuStage sees to that each frame.
void buildShowroom(Engine& e, GameObject*& turntable, GameObject*& garageCars,
                   GameObject*& storeVehicles) {
    // A root object of its own, not a child of "Showroom". buildMainMenuScene later looks both up
    // by these exact names to hand them to the demo, so a rename here has to be made there too.
    GameObject& env = e.create("Environment");
    Environment& lighting = env.addComponent<Environment>();
    lighting.setSunAngles(52, 215);
    lighting.skyTop = Color::rgb(0x3D7FD6);
    lighting.skyHorizon = Color::rgb(0xCFE6F5);
    lighting.fogStart = 35;
    lighting.fogEnd = 120;
    lighting.shadowDistance = 40;

    GameObject& set = e.create("Showroom");
    set.addComponent<ShadowArea>(Vec2(40, 40));  // the stage: one shadow map, drawn once
    surface(part(e, set, "Floor", meshes::plane(), {0, 0, 0}, {160, 1, 160}, Color::rgb(0xC9CED6)),
            Surface::Concrete);
    surface(part(e, set, "Plaza", meshes::cylinder(48), {0, 0.01f, 0}, {22, 0.02f, 22},
                 Color::rgb(0xE4E8EE)),
            Surface::Concrete);
    // A ring of wall panels and lit pillars around the stage: the showroom camera circles,
    // so every side needs a backdrop.
    constexpr int kPanels = 28;
    // Each step turns a 21-long arm by 360 / 28, about 12.9 degrees; panel 7 stands at 90 degrees,
    // out along the x axis. Neighbouring centres are about 4.7 apart and a panel is 4.4 wide,
    // which leaves a narrow gap. A different panel count needs a different width.
    for (int i = 0; i < kPanels; ++i) {
        const float a = static_cast<float>(i) * 360.0f / kPanels;
        const Quat q = math::euler(0, a, 0);
        const Vec3 at = q * Vec3(0, 0, 21.0f);
        surface(part(e, set, "Backdrop", meshes::box(), at + Vec3(0, 3.6f, 0), {4.4f, 7.2f, 0.4f},
                     (i % 2 == 0) ? Color::rgb(0xF5F8FC) : Color::rgb(0xDCE5F0), {0, a, 0}),
                Surface::Metal);
        // Even panels get a pillar, which makes 14, and the i % 4 test alternates their two
        // colours. As 28 divides by 4, the alternation still holds where the ring closes between
        // pillar 26 and pillar 0.
        if (i % 2 == 0) {
            part(e, set, "Pillar", meshes::cylinder(16), at * 0.97f + Vec3(0, 3.8f, 0),
                 {0.55f, 7.6f, 0.55f}, i % 4 == 0 ? style::kPrimary : style::kViolet);
            // The pillar is 7.6 high and centred at 3.8, so its top is at 7.6 and the lamp's
            // centre lies just above it. A new pillar height means moving the lamp as well.
            auto& lamp = part(e, set, "Lamp", meshes::sphere(12, 8), at * 0.96f + Vec3(0, 7.7f, 0),
                              {0.8f, 0.8f, 0.8f}, Color::rgb(0xFFF3C4));
            lamp.getComponent<MeshRenderer>()->material().emissive = Color::rgb(0xFFE7A0);
        }
    }
    // Coloured floor stripes leading to the stage.
    for (int i = 0; i < 5; ++i)
        makeDecal(e, "FloorStripe", {-6.0f + 3.0f * static_cast<float>(i), 0.02f, -9.5f},
                  {0.35f, 7.0f}, 0, i % 2 == 0 ? style::kPrimary : style::kCoin, &set);

    GameObject& stage = empty(e, &set, "Stage");
    surface(part(e, stage, "StageBase", meshes::cylinder(64), {0, 0.12f, 0}, {14.5f, 0.24f, 14.5f},
                 Color::rgb(0x3A4556)),
            Surface::Metal);
    auto& ring = part(e, stage, "StageRing", meshes::torus(0.5f, 0.012f, 64, 8), {0, 0.25f, 0},
                      {14.4f, 1, 14.4f}, style::kCoin);
    ring.getComponent<MeshRenderer>()->material().emissive = Color::rgb(0x705010);

    // The stage base ends at 0.24. The table's disc is 0.02 thick and centred 0.01 below the
    // table's origin, so it fills 0.24 to 0.26 and its upper face is exactly local y = 0. Vehicles
    // parented here can therefore stand at height zero.
    GameObject& table = empty(e, &stage, "Turntable", {0, 0.26f, 0});
    surface(part(e, table, "TurntableTop", meshes::cylinder(64), {0, -0.01f, 0},
                 {13.6f, 0.02f, 13.6f}, Color::rgb(0x52607A)),
            Surface::Concrete);
    table.addComponent<carRotatio>().speed = 10;
    turntable = &table;
    garageCars = &empty(e, &table, "GarageCars");
    storeVehicles = &empty(e, &table, "StoreVehicles");
}

// ------------------------------------------------------------------------------ UI helpers

Button& btn(GameObject& o) {
    // The object must carry a Button, since the result is dereferenced without a test; labelOf
    // asks the same of a Label. Use getComponent directly where the component may be absent.
    return *o.getComponent<Button>();
}

// Adds a listener beside those already there, so calling it twice on one button runs both actions.
// It returns the object, which lets a button be made, wired and stored in a controller's handle in
// one expression, as the store's arrows are.
GameObject& onClick(GameObject& o, std::function<void()> f) {
    btn(o).onClick.addListener(std::move(f));
    return o;
}

// A panel that lets the showroom show through.
GameObject& clearPanel(GameObject& parent, const std::string& name) {
    // A fully transparent image could still catch the pointer. With raycastTarget off, presses on
    // the empty parts of the panel do not count as presses on the UI, which the store needs:
    // MenuStage turns the camera only while pointerOverUi is false.
    GameObject& p = panel(parent, name, Color{0, 0, 0, 0});
    p.getComponent<Image>()->raycastTarget = false;
    return p;
}

// Pass plain text, because the bold tags are added here. The shadow keeps the pale letters
// readable when the panel behind them lets the 3D scene through.
GameObject& title(GameObject& parent, const std::string& name, const std::string& text, Vec2 anchor,
                  Vec2 pos, Vec2 size, float fontSize = style::kTitle) {
    GameObject& t =
        label(parent, name, "<b>" + text + "</b>", anchor, pos, size, fontSize, style::kPaper);
    t.getComponent<Label>()->shadow = true;
    return t;
}

Label& labelOf(GameObject& o) {
    return *o.getComponent<Label>();
}

// A button whose text is a label of its own (filled in by a controller): the icon stays at
// the left, where a button with text has it.
void iconAtLeft(GameObject& b, float height) {
    // Keeps the icon's size and changes just its place: for a 130-high button the offset is 130 *
    // 0.34, about 44. A button without an "Icon" child is left as it is.
    if (GameObject* ic = b.findChild("Icon"))
        rt(*ic).place(kLeft, {height * 0.34f, 0}, rt(*ic).sizeDelta());
}

// A pop-up: a dimmed panel with a card, a message and one close button.
GameObject& popup(GameObject& parent, const std::string& name, const std::string& heading,
                  const std::string& message, Icon icon, Color tone, const std::string& closeName,
                  std::function<void()> close) {
    // The pop-up is returned inactive, and showing it is up to whoever holds its handle. The close
    // action is tied to the OK button alone; the Escape handler at the end of the scene calls the
    // same MenuManager methods itself, so a new pop-up needs a branch there as well.
    GameObject& p = panel(parent, name);
    GameObject& c = card(p, "Card", kCenter, {0, 0}, {820, 560});
    image(c, "Badge", kTop, {0, 40}, {140, 140}, tone, style::kRound, icon)
        .getComponent<Image>()
        ->iconSize = 0.5f;
    label(c, "Heading", "<b>" + heading + "</b>", kTop, {0, 200}, {740, 80}, style::kHeading,
          style::kInk);
    GameObject& m =
        label(c, "Message", message, kTop, {0, 290}, {720, 110}, style::kBody, style::kInkSoft);
    labelOf(m).wrap = true;
    onClick(button(c, closeName, "OK", kBottom, {0, -44}, {360, style::kButtonHeight}, tone,
                   Icon::Check),
            std::move(close));
    p.setActive(false);
    return p;
}

// ------------------------------------------------------------------------------ the stage

// Which camera and which vehicles the open panel wants: the store orbits its vehicle (only
// while the player drags outside the buttons), the garage turns around its car while held, and
// every other panel has the showroom camera circling the turntable.
class MenuStage : public Component {
  public:
    TS_COMPONENT(MenuStage)
    Handle<GameObject> garagePanel, storePanel;
    // The three conditions in update() exclude one another, so one of these cameras is on after
    // each frame. That matters because cameraObject marks each of them as a main camera.
    Handle<GameObject> showroomCamera, garageCamera, storeCamera;
    // The garage cars are shown whenever the store is closed, not just in the garage, so the main
    // menu has a car on the turntable too.
    Handle<GameObject> garageCars, storeVehicles, coinBadge;
    Handle<GameObject> settingsRoot;  // where the option and Controls screens are
    Handle<Label> coinText;
    // Enabled only during a drag, so it cannot be relied on to move the camera at other times;
    // placeStoreCamera covers the moment when the vehicle changes.
    Handle<MouseOrbitImproved> storeOrbit;
    Handle<Store_Manager> store;

    // Reads the state of the panels each frame instead of being told of changes. A panel may thus
    // be opened or closed by a click, by Escape or by a controller, and the cameras, vehicles and
    // badge still end up right without any call to this class.
    void update() override {
        // activeInHierarchy also takes the parents into account, so a panel whose canvas is hidden
        // does not count as open. The store wins if both panels should be active at once, because
        // inGarage requires !inStore.
        const bool inStore = storePanel && storePanel->activeInHierarchy();
        const bool inGarage = !inStore && garagePanel && garagePanel->activeInHierarchy();
        set(storeCamera, inStore);
        set(garageCamera, inGarage);
        set(showroomCamera, !inStore && !inGarage);
        set(storeVehicles, inStore);
        set(garageCars, !inStore);
        set(coinBadge,
            !inStore && !(settingsRoot && settingsScreenOpen(*settingsRoot, coinBadge.get())));
        // The store spends coins behind the menu's back; its badge catches up on the way out.
        if (wasInStore_ && !inStore)
            if (Label* l = coinText.get())
                l->text = std::to_string(prefs().getInt(keys::kPlayerCoins));
        // …and the store's own label catches up with the garage's purchases on the way in.
        if (!wasInStore_ && inStore)
            if (Store_Manager* st = store.get()) st->ShowTotalCoins();
        // Must come after both tests above, which compare the previous frame with this one. Set
        // any earlier, neither the way in nor the way out would be noticed and the two coin labels
        // would go stale.
        wasInStore_ = inStore;
        if (MouseOrbitImproved* orbit = storeOrbit.get()) {
            Input* in = Input::current();
            // Worked out anew each frame, not just when the button goes down, so a drag that
            // slides onto a button stops turning the camera until it leaves again. Without an
            // Input there is no drag.
            const bool drag = in != nullptr && in->getMouseButton(0) && !pointerOverUi(engine());
            if (orbit->enabled() != drag) orbit->setEnabled(drag);
            // Long vehicles are seen from further away.
            if (Store_Manager* s = store.get(); s != nullptr && s->currentVehicle != fitted_) {
                // Remembering the vehicle makes this run once per change rather than each frame,
                // which would undo nothing but waste work. It also runs while the store is closed,
                // so the camera is already in place when the store opens.
                fitted_ = s->currentVehicle;
                // A vehicle 4 long is seen from 4.5 + 3.6 = 8.1, one 10 long from 13.5. The orbit
                // is set up with limits of 4 and 20, and the upper one would be reached at a
                // length of about 17.2.
                orbit->distance = 4.5f + vehicleSpecs(fitted_).length() * 0.9f;
                // Needed because the orbit component is normally disabled here: without this call
                // the new distance would not show until the player next dragged.
                placeStoreCamera();
            }
        }
    }

  private:
    // An empty handle is skipped, so a stage that is only partly wired still works. The comparison
    // keeps setActive from being called on objects that already have the wanted state.
    static void set(const Handle<GameObject>& h, bool on) {
        if (GameObject* o = h.get(); o != nullptr && o->activeSelf() != on) o->setActive(on);
    }
    void placeStoreCamera() {
        // All three must exist: the orbit gives the distance, the camera the present direction,
        // and the target the point to stand back from.
        MouseOrbitImproved* orbit = storeOrbit.get();
        GameObject* cam = storeCamera.get();
        if (orbit == nullptr || cam == nullptr || !orbit->target) return;
        // Keeps the direction the player left it at; only the distance follows the vehicle.
        const Vec3 angles = cam->transform().eulerAngles();
        // Only pitch and yaw are passed on, so any roll is dropped. The same rotation then aims
        // the camera and places it, which keeps the target in the middle of the view: with no
        // rotation and a distance of 8.1 the camera stands 8.1 behind the target along z.
        const Quat q = orbitRotation(angles.x, angles.y);
        cam->transform().setRotation(q);
        cam->transform().setPosition(orbit->target->transform().position() +
                                     q * Vec3(0, 0, -orbit->distance));
    }
    // The vehicle the distance was last fitted to. It starts at -1, which is no vehicle's index,
    // so the first update fits the camera whichever vehicle is selected.
    int fitted_ = -1;
    // Whether the store was open on the previous frame. Starting at false means a store that is
    // open on the very first frame counts as just entered, and its coin label is refreshed.
    bool wasInStore_ = false;
};

// `portraitShift`: where the car sits on a portrait window (see Camera::portraitShift).
GameObject& cameraObject(Engine& e, const std::string& name, const Vec3& pos, const Vec3& lookAt,
                         float portraitShift) {
    // The position is set before lookAt, which works out the direction from where the object
    // stands. The camera comes back active and marked as main, so the caller has to deactivate it
    // if another one should be in use.
    GameObject& o = e.create(name);
    o.transform().setPosition(pos);
    o.transform().lookAt(lookAt);
    Camera& c = o.addComponent<Camera>();
    c.fieldOfView = 60;
    c.minHorizontalFov = kShowroomMinHorizontalFov;
    c.portraitShift = portraitShift;
    c.isMain = true;
    return o;
}

// ------------------------------------------------------------------------------ panels

struct Built {
    MenuManager* menu = nullptr;
    Store_Manager* store = nullptr;
    CarSpecs* paint = nullptr;
    GameObject* storePanel = nullptr;
};

// The store panel has to exist already, because a button here opens it. This panel is left active,
// unlike the garage, mode, level, settings, quit and store panels, which makes it the first screen
// the player sees.
void buildMainMenuPanel(GameObject& canvasRoot, MenuManager& m, GameObject& storePanel) {
    Handle<MenuManager> mh(m);
    // Makes a click action that sends a fixed name to MenuManager::activePanel. The lambda holds a
    // handle and its own copy of the string, so it stays valid after this function returns and
    // does nothing once the manager is gone.
    auto command = [mh](std::string c) {
        return [mh, c] {
            if (MenuManager* mm = mh.get()) mm->activePanel(c);
        };
    };
    // The same idea for methods without arguments: the method is given as a member pointer and
    // called on whatever the handle still refers to.
    auto call = [mh](void (MenuManager::*op)()) {
        return [mh, op] {
            if (MenuManager* mm = mh.get()) (mm->*op)();
        };
    };
    GameObject& p = clearPanel(canvasRoot, "menuPanel");
    m.menuPanel = p;
    title(p, "GameTitle", "TIGHT SPOT", kTopLeft, {70, 40}, {900, 130}, 110);
    label(p, "Tagline", "Park it. Precisely.", kTopLeft, {76, 160}, {700, 60}, style::kBody,
          style::kPaper)
        .getComponent<Label>()
        ->shadow = true;

    GameObject& col = element(p, "MainButtons");
    // The column is 590 high. The rows start at 0, 170, 316 and 462, which leaves 128 for the last
    // one; a further row needs a taller column.
    rt(col).place(kLeft, {70, -5}, {610, 590}, Vec2{0, 0.5f});
    onClick(button(col, "garagePanel", "PLAY", kTop, {0, 0}, {610, 150}, style::kGo, Icon::Play),
            command("garagePanel"));
    // The store has its own controller, so this button does not go through activePanel but
    // switches the two panels itself. The store's back button and the Escape handler do the
    // reverse, and the three have to stay in step.
    Handle<GameObject> sp(storePanel), menuP(p);
    onClick(button(col, "storePanel", "Vehicle store", kTop, {0, 170}, {610, style::kButtonHeight},
                   style::kPrimary, Icon::Cart),
            [sp, menuP] {
                if (GameObject* s = sp.get()) s->setActive(true);
                if (GameObject* mp = menuP.get()) mp->setActive(false);
            });
    // The demo's button is wired once the demo exists (buildDemo).
    button(col, "watchDemo", "Watch demo", kTop, {0, 316}, {610, style::kButtonHeight},
           style::kWarm, Icon::Video);
    // Settings and quit share the last row.
    onClick(button(col, "settingsPanel", "Settings", kTopLeft, {0, 462},
                   {330, style::kButtonHeight}, style::kViolet, Icon::Gear),
            command("settingsPanel"));
    // Anchored to the right edge while Settings is anchored to the left: 330 + 264 out of 610
    // leaves a gap of 16 between them.
    onClick(button(col, "quitPanel", "Quit", kTopRight, {0, 462}, {264, style::kButtonHeight},
                   style::kDanger, Icon::Close),
            command("quitPanel"));

    // Small round buttons along the bottom.
    struct Small {
        // Serves both as the object's name and as the command sent to activePanel; the caption's
        // name is built from it too. The focus list further down repeats it.
        const char* name;
        Icon icon;
        Color color;
        const char* caption;
    };
    const Small smalls[] = {{"privacyPolicy", Icon::Info, style::kInkSoft, "Privacy"},
                            {"moreGames", Icon::Plus, style::kPrimaryDark, "More games"},
                            {"rateUs", Icon::Star, style::kCoinDark, "Rate us"}};
    // Under the coin badge, right to left.
    float x = -60;
    // Captions are 180 wide and buttons 110, so a button sits (180 - 110) / 2 = 35 further in to
    // be centred over its caption. For the first pair the caption runs from -240 to -60 and the
    // button from -205 to -95, both centred on -150. The step of 190 leaves 10 between captions.
    for (const Small& s : smalls) {
        onClick(iconButton(p, s.name, s.icon, kTopRight, {x - 35, 180}, 110, s.color),
                command(s.name));
        label(p, std::string(s.name) + "Caption", s.caption, kTopRight, {x, 296}, {180, 44},
              style::kSmall, style::kPaper)
            .getComponent<Label>()
            ->shadow = true;
        x -= 190;
    }

    // The five promoted games.
    GameObject& promo =
        card(p, "PromotedGames", kBottomRight, {-60, -30}, {760, 250}, Color{1, 1, 1, 0.9f});
    label(promo, "PromoTitle", "<b>More from us</b>", kTopLeft, {36, 20}, {500, 56}, style::kSmall,
          style::kInkSoft, TextAlign::Left);
    struct Promo {
        const char* name;
        const char* caption;
        // The method to run on a click. Each game has its own method in MenuManager, so adding one
        // takes a method there, an entry in the table below and a name in the focus list.
        void (MenuManager::*op)();
        Color color;
        Icon icon;
    };
    const Promo promos[] = {
        {"AD_Velmora", "Velmora", &MenuManager::AD_Velmora, style::kDanger, Icon::Car},
        {"AD_Quintrel", "Quintrel", &MenuManager::AD_Quintrel, style::kWarm, Icon::Trophy},
        {"AD_Darrowick", "Darrowick", &MenuManager::AD_Darrowick, style::kGo, Icon::Star},
        {"AD_Brisvane", "Brisvane", &MenuManager::AD_Brisvane, style::kPrimary,
         Icon::SteeringWheel},
        {"AD_Tolvaren", "Tolvaren", &MenuManager::AD_Tolvaren, style::kViolet, Icon::Play},
    };
    float px = 36;
    // Tiles are 120 wide and 144 apart. The fifth starts at 36 + 4 * 144 = 612 and ends at 732,
    // inside the 760-wide card, so a sixth would not fit. Captions are 148 wide and begin 14 to
    // the left of the tile, which centres them on it.
    for (const Promo& pr : promos) {
        GameObject& b =
            button(promo, pr.name, "", kTopLeft, {px, 84}, {120, 120}, pr.color, pr.icon);
        b.getComponent<Image>()->cornerRadius = style::kRadiusMedium;
        if (GameObject* ic = b.findChild("Icon")) rt(*ic).place(kCenter, {0, 0}, {72, 72});
        onClick(b, call(pr.op));
        label(promo, std::string(pr.name) + "Caption", pr.caption, kTopLeft, {px - 14, 206},
              {148, 36}, 24, style::kInkSoft);
        px += 144;
    }

    // Keyboard and controller: PLAY first, the main buttons, then the side links and games.
    int order = 0;
    // The buttons hang from three different parents, so each name is looked for in all of them,
    // and a number is used up only when a button is found. A button that is missing from this list
    // gets no focus order here.
    for (const char* name : {"garagePanel", "storePanel", "watchDemo", "settingsPanel", "quitPanel",
                             "rateUs", "moreGames", "privacyPolicy", "AD_Velmora", "AD_Quintrel",
                             "AD_Darrowick", "AD_Brisvane", "AD_Tolvaren"})
        for (GameObject* holder : {&p, &col, &promo})
            if (GameObject* b = holder->findChild(name))
                if (Button* button = b->getComponent<Button>()) button->focusOrder = ++order;
}

// The Controls and option screens are made beside this panel, under the same parent, and not
// inside it. They can therefore stay visible while the settings are hidden, and the Escape handler
// finds them through that shared parent.
void buildSettingsPanel(GameObject& canvasRoot, MenuManager& m) {
    Handle<MenuManager> mh(m);
    GameObject& p = panel(canvasRoot, "settingsPanel");
    m.settingsPanel = p;
    GameObject& c = card(p, "SettingsCard", kCenter, {0, 0}, {980, 780});
    label(c, "SettingsTitle", "<b>Settings</b>", kTop, {0, 36}, {800, 90}, style::kTitle,
          style::kInk);
    // Builds one line of the card from its top edge and returns the slider for the manager to
    // keep. With y = 170 the icon is at 170, the caption at 166 and the slider at 220.
    auto row = [&](const char* name, const char* caption, Icon icon, float y) -> Slider& {
        image(c, std::string(name) + "Icon", kTopLeft, {70, y}, {96, 96}, style::kPrimary,
              style::kRound, icon)
            .getComponent<Image>()
            ->iconSize = 0.55f;
        label(c, std::string(name) + "Caption", caption, kTopLeft, {196, y - 4}, {400, 50},
              style::kBody, style::kInkSoft, TextAlign::Left);
        return *slider(c, name, kTopLeft, {196, y + 50}, {700, 60}, 0).getComponent<Slider>();
    };
    m.musicSlider = row("musicSlider", "Music", Icon::Music, 170);
    m.soundSlider = row("soundSlider", "Sound", Icon::Sound, 320);
    label(c, "ControlsCaption", "Controls", kTopLeft, {70, 470}, {400, 50}, style::kBody,
          style::kInkSoft, TextAlign::Left);
    struct Choice {
        const char* name;
        const char* caption;
        Icon icon;
        Handle<GameObject> MenuManager::*field;
    };
    // The order is part of the meaning: the position in this table is the number handed to
    // ChangeControls, and the digit in the button's name repeats it. Moving an entry would make
    // its button choose another control scheme.
    const Choice choices[] = {
        {"ChangeControls0", "Wheel", Icon::SteeringWheel, &MenuManager::SteeringBtn},
        {"ChangeControls1", "Tilt", Icon::Tilt, &MenuManager::TiltBtn},
        {"ChangeControls2", "Arrows", Icon::ArrowRight, &MenuManager::ArrowBtn}};
    for (int i = 0; i < 3; ++i) {
        const Choice& ch = choices[i];
        // Buttons start at 200, 420 and 640 and are 130 wide; captions start 20 earlier and are
        // 170 wide. Both are therefore centred on the same line, 265 for the first pair.
        GameObject& b = iconButton(c, ch.name, ch.icon, kTopLeft, {200 + i * 220.0f, 530}, 130,
                                   style::kPrimaryDark);
        b.addComponent<Outline>().setEnabled(false);
        onClick(b, [mh, i] {
            if (MenuManager* mm = mh.get()) mm->ChangeControls(i);
        });
        GameObject& caption =
            label(c, std::string(ch.name) + "Caption", ch.caption, kTopLeft,
                  {180 + i * 220.0f, 666}, {170, 44}, style::kSmall, style::kInkSoft);
        // Only the tilt button depends on hardware. The caption goes along with it so that its
        // text can say either "Tilt" or "No sensor".
        if (ch.field == &MenuManager::TiltBtn)
            offerTiltOnlyWithASensor(b, caption.getComponent<Label>(), "Tilt", "No sensor");
        // Reads as m.*(ch.field), because the dot binds tighter than the member pointer operator:
        // the table entry names which of the manager's handles receives this button.
        m.*ch.field = b;
    }
    onClick(iconButton(c, "settingsBack", Icon::Back, kTopLeft, {36, 36}, 110, style::kInkSoft),
            [mh] {
                if (MenuManager* mm = mh.get()) mm->activePanel("settingsBack");
            });
    // Keyboard and controller bindings, with the driving keys remappable.
    Handle<ControlsScreen> controls(buildControlsPanel(canvasRoot, p));
    Handle<GameObject> settings(p);
    onClick(button(c, "controlsButton", "Controls", kTopRight, {-36, 36}, {250, 110},
                   style::kPrimaryDark),
            [controls, settings] {
                if (ControlsScreen* cs = controls.get()) cs->gameObject().setActive(true);
                if (GameObject* s = settings.get()) s->setActive(false);
            });
    buildOptionScreens(canvasRoot, p, c);
    // Left until the rows, buttons and option screens have been added, so the card is complete
    // when it is fitted. Add new content above this line.
    fitCard(c);
    p.setActive(false);
}

// Both answers go through activePanel. The Escape handler sends "quitNo" while this panel is open,
// so pressing Escape twice on the main menu opens the question and closes it again.
void buildQuitPanel(GameObject& canvasRoot, MenuManager& m) {
    Handle<MenuManager> mh(m);
    GameObject& p = panel(canvasRoot, "quitPanel");
    m.quitPanel = p;
    GameObject& c = card(p, "QuitCard", kCenter, {0, 0}, {820, 480});
    label(c, "QuitTitle", "<b>Leaving already?</b>", kTop, {0, 60}, {760, 90}, style::kHeading,
          style::kInk);
    label(c, "QuitMessage", "Your coins and levels are saved.", kTop, {0, 160}, {720, 60},
          style::kBody, style::kInkSoft);
    onClick(button(c, "quitNo", "Stay", kBottomLeft, {60, -60}, {320, style::kButtonHeight},
                   style::kGo),
            [mh] {
                if (MenuManager* mm = mh.get()) mm->activePanel("quitNo");
            });
    onClick(button(c, "quitYes", "Quit", kBottomRight, {-60, -60}, {320, style::kButtonHeight},
                   style::kDanger),
            [mh] {
                if (MenuManager* mm = mh.get()) mm->activePanel("quitYes");
            });
    p.setActive(false);
}

// Two controllers share this panel: MenuManager handles browsing, buying and leaving, CarSpecs the
// paint. Each button holds a handle to just the one it needs.
void buildGaragePanel(Engine& e, GameObject& canvasRoot, MenuManager& m, CarSpecs& paint) {
    Handle<MenuManager> mh(m);
    Handle<CarSpecs> ph(paint);
    auto call = [mh](void (MenuManager::*op)()) {
        return [mh, op] {
            if (MenuManager* mm = mh.get()) (mm->*op)();
        };
    };
    GameObject& p = clearPanel(canvasRoot, "garagePanel");
    m.garagePanel = p;
    title(p, "GarageTitle", "GARAGE", kTop, {0, 36}, {800, 110}, style::kTitle);
    onClick(iconButton(p, "garageBack", Icon::Back, kTopLeft, {48, 40}, 120, style::kInkSoft),
            [mh] {
                if (MenuManager* mm = mh.get()) mm->activePanel("garageBack");
            });
    onClick(iconButton(p, "previousCar", Icon::ArrowLeft, kLeft, {60, 0}, 150),
            call(&MenuManager::previousCar));
    onClick(iconButton(p, "nextCar", Icon::ArrowRight, kRight, {-60, 0}, 150),
            call(&MenuManager::nextCar));

    // Shown while the displayed car is locked: buy with coins, or watch videos.
    GameObject& buy = card(p, "buyBtn", kBottom, {0, -30}, {1060, 190}, Color{1, 1, 1, 0.94f});
    // Despite its name this handle refers to the whole card, so hiding it takes away the coin
    // purchase and the video offer together.
    m.buyBtn = buy;
    // The button itself has no text. Its label is a child kept in m.carPriceText, which is how the
    // price can change with the displayed car; the video button below is built in the same way for
    // its count.
    GameObject& purchase =
        button(buy, "purchaseCar", "", kLeft, {30, 0}, {480, 130}, style::kGo, Icon::Coin);
    iconAtLeft(purchase, 130);
    onClick(purchase, call(&MenuManager::purchaseCar));
    GameObject& price = label(purchase, "carPriceText", "", kCenter, {0, 0}, {100, 80},
                              style::kButtonText, style::kPaper);
    // Replaces the placement and the 100 by 80 size given to label() above, so the text area
    // follows the button's size and keeps clear of the icon.
    rt(price).stretch(130, 20, 30, 20);
    labelOf(price).bold = true;
    m.carPriceText = labelOf(price);
    GameObject& video = button(buy, "watchVideoToUnlockCar", "", kRight, {-30, 0}, {480, 130},
                               style::kWarm, Icon::Video);
    iconAtLeft(video, 130);
    onClick(video, call(&MenuManager::watchVideoToUnlockCar));
    GameObject& count = label(video, "numOfAdsToUnlockCarText", "", kCenter, {0, 0}, {100, 80},
                              style::kButtonText * 0.85f, style::kPaper);
    rt(count).stretch(130, 20, 30, 20);
    labelOf(count).bold = true;
    m.numOfAdsToUnlockCarText = labelOf(count);

    onClick(button(p, "modePanel", "NEXT", kBottomRight, {-60, -50}, {380, 150}, style::kGo,
                   Icon::ArrowRight),
            [mh] {
                if (MenuManager* mm = mh.get()) mm->activePanel("modePanel");
            });
    onClick(button(p, "Color", "Paint", kBottomLeft, {60, -50}, {320, 150}, style::kViolet,
                   Icon::Paint),
            [ph] {
                if (CarSpecs* c = ph.get()) c->Color();
            });

    // The paint bars: a backing with its close control, and the swatches over it, opening
    // beside the Paint button and clear of the car.
    GameObject& back =
        card(p, "backBar", kBottomLeft, {400, -50}, {560, 264}, Color{1, 1, 1, 0.94f});
    onClick(iconButton(back, "DisableBars", Icon::Close, kTopRight, {-16, 16}, 80, style::kDanger),
            [ph] {
                if (CarSpecs* c = ph.get()) c->DisableBars();
            });
    paint.backBar = back;
    GameObject& bar = element(p, "colorBar");
    // Lies over backBar at the same corner and with the same height, but 100 narrower. The close
    // button covers 464 to 544 of the 560-wide backing, so it stays to the right of the 460-wide
    // swatch area and can still be pressed. The bar is a sibling of the backing, so the two are
    // shown and hidden separately.
    rt(bar).place(kBottomLeft, {400, -50}, {460, 264});
    for (int i = 0; i < static_cast<int>(kPaintPalette.size()); ++i) {
        // Four swatches to a row. Swatch 5 is in column 1 of row 1, at x = 30 + 104 = 134 and y =
        // 34 + 116 = 150, and ends at 234 of 264. A third row would start at 266, so the bar has
        // room for eight colours.
        const int col = i % 4, row = i / 4;
        GameObject& sw = button(bar, fmt::format("colorSelect{}", i), "", kTopLeft,
                                {30 + col * 104.0f, 34 + row * 116.0f}, {84, 84},
                                kPaintPalette[static_cast<std::size_t>(i)]);
        sw.getComponent<Image>()->borderWidth = 5;
        sw.getComponent<Image>()->borderColor = style::kPaper;
        // The index is captured by value and has to mean the same in the palette, in colorSelect
        // and in car1Color, which is filled in this order just below.
        onClick(sw, [ph, i] {
            if (CarSpecs* c = ph.get()) c->colorSelect(i);
        });
        paint.car1Color.emplace_back(sw);
    }
    paint.colorBar = bar;
    p.setActive(false);
    (void)e;
}

void buildModePanel(GameObject& canvasRoot, MenuManager& m) {
    Handle<MenuManager> mh(m);
    GameObject& p = panel(canvasRoot, "modeSelectionPanel", Color::rgb(0x101828, 0.35f));
    m.modeSelectionPanel = p;
    title(p, "ModeTitle", "CHOOSE A MODE", kTop, {0, 60}, {1000, 110}, style::kTitle);
    onClick(iconButton(p, "modeBack", Icon::Back, kTopLeft, {48, 40}, 120, style::kInkSoft), [mh] {
        if (MenuManager* mm = mh.get()) mm->activePanel("modeBack");
    });
    struct Mode {
        // The object's name and also the command sent on a click. buildLevelSelection looks these
        // buttons up by the same names to attach the progress of each mode.
        const char* name;
        const char* caption;
        const char* blurb;
        Color color;
        Icon icon;
        // Offset of the card's centre from the middle of the screen. Cards are 640 wide, so at 380
        // either way their inner edges are 60 from the middle and 120 apart.
        float x;
    };
    for (const Mode& md : {Mode{"cityPanel", "CITY", "Streets, kerbs and tight bays",
                                style::kPrimary, Icon::Car, -380},
                           Mode{"modernPanel", "MODERN", "Lifts, gates and traffic", style::kViolet,
                                Icon::Trophy, 380}}) {
        GameObject& b = button(p, md.name, "", kCenter, {md.x, 40}, {640, 560}, md.color);
        b.getComponent<Image>()->cornerRadius = style::kRadiusLarge;
        image(b, "ModeIcon", kTop, {0, 70}, {220, 220}, Color{1, 1, 1, 0.18f}, style::kRound,
              md.icon)
            .getComponent<Image>()
            ->raycastTarget = false;
        label(b, "ModeName", std::string("<b>") + md.caption + "</b>", kTop, {0, 320}, {560, 100},
              style::kTitle, style::kPaper);
        label(b, "ModeBlurb", md.blurb, kTop, {0, 430}, {560, 60}, style::kBody, style::kPaper);
        // The lambda needs a copy of its own, since md refers to a temporary table that is gone
        // once the loop ends.
        const std::string c = md.name;
        onClick(b, [mh, c] {
            if (MenuManager* mm = mh.get()) mm->activePanel(c);
        });
    }
    p.setActive(false);
}

// One mode's level list: 30 buttons in a horizontal scroll view with its scrollbar. A level
// button's child 0 is its number and child 1 the lock shown while it is closed.
GameObject& levelList(GameObject& frame, MenuManager& m, const std::string& panelName,
                      const std::string& caption, const std::string& back,
                      const std::string& suffix, Color tone, Scrollbar*& barOut,
                      std::vector<GameObject*>& buttons) {
    // The suffix does two jobs: it keeps the button names of the two lists apart and, when empty,
    // selects the look that comes from a sprite. Buttons are appended in level order, so level n
    // is at index n - 1, and the panel is returned inactive.
    Handle<MenuManager> mh(m);
    GameObject& p = element(frame, panelName);
    rt(p).stretch();
    title(p, panelName + "Title", caption, kTop, {0, 60}, {1200, 110}, style::kTitle);
    onClick(iconButton(p, back, Icon::Back, kTopLeft, {48, 40}, 120, style::kInkSoft), [mh, back] {
        if (MenuManager* mm = mh.get()) mm->activePanel(back);
    });
    GameObject& holder =
        card(p, panelName + "Card", kCenter, {0, 60}, {1800, 520}, Color{1, 1, 1, 0.92f});
    GameObject& view = scrollView(holder, panelName + "Levels", kTop, {0, 50}, {1720, 360});
    // The scroll view keeps its content as its first child, and the layout settings and the level
    // buttons belong on that child, not on the view.
    GameObject& content = *view.child(0);
    content.getComponent<LayoutGroup>()->spacing = 36;
    content.getComponent<LayoutGroup>()->padTop = 40;
    // Wide ends: the progress scroll never leaves the first or last button cut at the edge.
    content.getComponent<LayoutGroup>()->padLeft = 100;
    content.getComponent<LayoutGroup>()->padRight = 100;
    // City buttons take their colour from the sprite (the unlock step gives the open one);
    // modern buttons keep their colour and show only the lock.
    const bool spriteLook = suffix.empty();
    const Sprite locked{"LockedImg", Icon::None, Color::rgb(0x6B7A90), style::kPaper};
    // Levels count from 1 to kLevelCount inclusive. Level 7 is named "levelSelect7" in the city
    // list and "levelSelect7_2" in the modern one.
    for (int n = 1; n <= kLevelCount; ++n) {
        GameObject& b =
            button(content, fmt::format("levelSelect{}{}", n, suffix), fmt::format("{}", n), {}, {},
                   {220, 260}, spriteLook ? style::kPaper : tone);
        b.getComponent<Image>()->cornerRadius = style::kRadiusLarge;
        if (spriteLook) b.getComponent<Image>()->sprite = locked;
        // Each level starts closed. The city list leaves opening to the unlock step, while
        // buildLevelSelection itself opens the first modern level.
        btn(b).interactable = false;
        GameObject* text = b.findChild("Text");
        labelOf(*text).fontSize = 84;
        labelOf(*text).bold = true;
        rt(*text).stretch(0, 10, 0, 90);
        // Has to be added after the button has made its text and before anything else, because the
        // lock is expected to be child 1.
        GameObject& lock =
            image(b, "Lock", kBottom, {0, -30}, {70, 70}, style::kPaper, 0, Icon::Lock);
        lock.getComponent<Image>()->fill = false;
        lock.getComponent<Image>()->iconSize = 1.0f;
        // Lets a press on the lock picture reach the button underneath.
        lock.getComponent<Image>()->raycastTarget = false;
        // Both lists send just the number. The mode is not part of the call, so MenuManager has to
        // know it from elsewhere.
        onClick(b, [mh, n] {
            if (MenuManager* mm = mh.get()) mm->levelSelect(n);
        });
        buttons.push_back(&b);
    }
    // Any panel name other than "cityModePanel" gets the modern slider's name, so a third list
    // would need a case of its own here.
    GameObject& bar =
        scrollbar(holder, panelName == "cityModePanel" ? "cityPanelSlider" : "modernPanelSlider",
                  kBottom, {0, -40}, {1720, 36});
    // Set before the next line, which dereferences it to tie the scroll view to its bar. The
    // caller passes the same pointer on to the HorizontalViewController.
    barOut = bar.getComponent<Scrollbar>();
    view.getComponent<ScrollView>()->setScrollbar(*barOut);
    p.setActive(false);
    return p;
}

// Call this after buildModePanel: the progress display is attached to that panel's two mode
// buttons. If the panel is missing, null is passed in place of each button.
void buildLevelSelection(GameObject& canvasRoot, MenuManager& m) {
    GameObject& frame = panel(canvasRoot, "levelSelectionMainObj", Color::rgb(0x101828, 0.35f));
    m.levelSelectionMainObj = frame;
    Scrollbar* cityBar = nullptr;
    Scrollbar* modernBar = nullptr;
    std::vector<GameObject*> city, modern;
    GameObject& cityP = levelList(frame, m, "cityModePanel", "CITY LEVELS", "cityBack", "",
                                  style::kPrimary, cityBar, city);
    GameObject& modernP = levelList(frame, m, "modernModePanel", "MODERN LEVELS", "modernBack",
                                    "_2", style::kViolet, modernBar, modern);
    m.cityModePanel = cityP;
    m.modernModePanel = modernP;
    // Null when the mode panel has not been built, hence the tests in the two calls below.
    GameObject* modes = m.modeSelectionPanel.get();
    addLevelProgress(cityP, std::string(keys::kModeCity), city,
                     modes ? modes->findChild("cityPanel") : nullptr);
    addLevelProgress(modernP, std::string(keys::kModeModern), modern,
                     modes ? modes->findChild("modernPanel") : nullptr);
    // The manager gets a handle to each city button, but for the modern levels just the object
    // that holds them, so it reaches those as children of modernModeContent and relies on their
    // order.
    for (GameObject* b : city) m.CityLevels.emplace_back(b);
    m.modernModeContent = modern.front()->parent();
    // The first modern level is open from the start; the unlock step opens the others.
    btn(*modern.front()).interactable = true;
    m.UnlockedImg = Sprite{"UnlockedImg", Icon::None, style::kPrimary, style::kPaper};
    auto& scroller = frame.addComponent<HorizontalViewController>();
    scroller.cityPanelSlider = *cityBar;
    scroller.modernPanelSlider = *modernBar;
    // The frame and both lists start inactive, so showing a list takes two steps: the frame and
    // then the list. The Escape handler checks them in the same order.
    frame.setActive(false);
}

void buildStorePanel(Engine& e, GameObject& canvasRoot, Store_Manager& s, MenuManager& m,
                     GameObject*& panelOut) {
    Handle<Store_Manager> sh(s);
    Handle<MenuManager> mh(m);
    auto call = [sh](void (Store_Manager::*op)()) {
        return [sh, op] {
            if (Store_Manager* st = sh.get()) (st->*op)();
        };
    };
    GameObject& p = clearPanel(canvasRoot, "storePanel");
    panelOut = &p;
    Handle<GameObject> self(p);
    title(p, "StoreTitle", "VEHICLE STORE", kTop, {0, 36}, {1000, 110}, style::kTitle);
    // Wired once the main menu exists.
    iconButton(p, "storeBack", Icon::Back, kTopLeft, {48, 40}, 120, style::kInkSoft);
    // The store keeps its own balance label; it takes the place of the menu's badge.
    GameObject& coins =
        image(p, "StoreCoins", kTopRight, {-60, 50}, {320, 100}, style::kPaper, style::kRound);
    coins.getComponent<Image>()->shadow = true;
    image(coins, "CoinIcon", kLeft, {16, 0}, {68, 68}, style::kCoin, style::kRound, Icon::Coin);
    s.total_Coins = labelOf(label(coins, "total_Coins", "", kRight, {-32, 0}, {210, 80},
                                  style::kHeading * 0.8f, style::kInk, TextAlign::Right));
    // onClick returns the button it was given, so the controller's handle is set in the same
    // statement.
    s.previousButton =
        onClick(iconButton(p, "PreviousVehicle", Icon::ArrowLeft, kLeft, {60, 0}, 150),
                call(&Store_Manager::PreviousVehicle));
    s.nextButton = onClick(iconButton(p, "NextVehicle", Icon::ArrowRight, kRight, {-60, 0}, 150),
                           call(&Store_Manager::NextVehicle));
    GameObject& badge =
        image(p, "PriceImage", kTop, {0, 160}, {440, 96}, style::kCoin, style::kRound, Icon::None);
    s.PriceImage = badge;
    // A sibling of the badge, not its child: the badge covers 160 to 256 and the text 168 to 248,
    // both centred on 208. Hiding PriceImage alone would leave the price on the screen.
    s.vehiclePrice = labelOf(
        label(p, "vehiclePrice", "", kTop, {0, 168}, {420, 80}, style::kButtonText, style::kInk));
    // BUY and DRIVE have the same place and size, so only one of them should be active at a time;
    // with both on, DRIVE would cover this one.
    s.buyButton = onClick(
        button(p, "BuyVehicle", "BUY", kBottom, {0, -40}, {420, 150}, style::kGo, Icon::Cart),
        call(&Store_Manager::BuyVehicle));
    // Drive this one: saved for the level scene, then on to mode selection.
    s.playButton = onClick(
        button(p, "PlayLevel", "DRIVE", kBottom, {0, -40}, {420, 150}, style::kGo, Icon::Play),
        [sh, mh, self] {
            // The choice is stored before the screen changes. The store panel is then closed here,
            // since it is opened and closed outside MenuManager's own panels throughout this
            // scene.
            if (Store_Manager* st = sh.get()) st->PlayLevel();
            if (GameObject* sp = self.get()) sp->setActive(false);
            if (MenuManager* mm = mh.get()) mm->activePanel("modePanel");
        });
    GameObject& cash = card(p, "notEnoughCash", kCenter, {0, -40}, {700, 200}, style::kDanger);
    label(cash, "NoCashText", "<b>Not enough coins</b>", kCenter, {0, 0}, {640, 100},
          style::kHeading, style::kPaper);
    cash.setActive(false);
    s.notEnoughCash = cash;

    // One strip of three body versions per vehicle.
    for (int v = 0; v < kVehicleCount; ++v) {
        // The strips share one spot and are built inactive, so one at most should be shown. A
        // strip's place in color_strip is its vehicle's index.
        GameObject& strip = card(p, fmt::format("color_strip{}", v), kBottomLeft, {60, -30},
                                 {440, 170}, Color{1, 1, 1, 0.92f});
        label(strip, "StripCaption", "Body", kTopLeft, {30, 8}, {300, 44}, style::kSmall,
              style::kInkSoft, TextAlign::Left);
        for (int c = 1; c <= 3; ++c) {
            // Builds the name that callOperation receives. Vehicle 0 has no number, so its first
            // version is "change_color1", while the second version of vehicle 3 is
            // "change3_color2". Keep the names as they are: the store picks the action by this
            // text.
            const std::string op = (v == 0 ? std::string("change") : fmt::format("change{}", v)) +
                                   fmt::format("_color{}", c);
            // Versions count from 1 in the names but from 0 in the scheme list. The buttons start
            // at 30, 164 and 298, and the last ends at 408 inside the 440-wide strip.
            GameObject& b = button(strip, op, "", kTopLeft, {30 + (c - 1) * 134.0f, 56}, {110, 90},
                                   vehicleInfo(v).schemes[static_cast<std::size_t>(c - 1)]);
            b.getComponent<Image>()->cornerRadius = style::kRadiusMedium;
            b.getComponent<Image>()->borderWidth = 5;
            b.getComponent<Image>()->borderColor = style::kPaper;
            onClick(b, [sh, op] {
                if (Store_Manager* st = sh.get()) st->callOperation(op);
            });
        }
        strip.setActive(false);
        s.color_strip.emplace_back(strip);
    }
    p.setActive(false);
    (void)e;
}

// These go on the pop-up canvas, made with order 10 against 0 for the menu, so they cover any open
// screen. buildDemo copies the handles that are set here and therefore has to run later.
void buildPopups(GameObject& top, MenuManager& m) {
    Handle<MenuManager> mh(m);
    auto call = [mh](void (MenuManager::*op)()) {
        return [mh, op] {
            if (MenuManager* mm = mh.get()) (mm->*op)();
        };
    };
    m.notEnoughCoinsPanel = popup(top, "notEnoughCoinsPanel", "Not enough coins",
                                  "Finish levels to earn coins, or unlock this car with videos.",
                                  Icon::Coin, style::kWarm, "notEnoughCoinsPanelClose",
                                  call(&MenuManager::notEnoughCoinsPanelClose));
    m.noInternetAvailablePanel =
        popup(top, "noInternetAvailablePanel", "No internet",
              "Connect to the internet to watch a video.", Icon::Info, style::kDanger,
              "nointernetPanelClose", call(&MenuManager::nointernetPanelClose));
    m.noAdavailablePanel =
        popup(top, "noAdavailablePanel", "No video right now",
              "There is no video to watch yet. Please try again in a moment.", Icon::Video,
              style::kWarm, "noAdAvailableClose", call(&MenuManager::noAdAvailableClose));
    m.carUnlockedCongPanel = popup(
        top, "carUnlockedCongPanel", "Car unlocked!", "Thanks for watching. The car is yours.",
        Icon::Trophy, style::kGo, "carUnlockPanelClose", call(&MenuManager::carUnlockPanelClose));

    // Covers the screen with an opaque colour. While it is active the Escape handler ignores the
    // key, so a level that is loading cannot be backed out of.
    GameObject& loading = panel(top, "LoadingScreenPanel", Color::rgb(0x14213D));
    addGameMark(loading, 0.6f, {0, -190});
    label(loading, "LoadingText", "<b>Loading...</b>", kCenter, {0, 80}, {900, 110}, style::kTitle,
          style::kPaper);
    label(loading, "LoadingTip", "Tip: brake at a standstill to reverse into the bay.", kCenter,
          {0, 200}, {1400, 60}, style::kBody, Color{1, 1, 1, 0.75f});
    loading.setActive(false);
    m.LoadingScreenPanel = loading;
}

// The demo's overlay: a card along the top naming the course and saying how to leave, and a
// clear sheet over the whole screen so that the press that ends the demo lands on nothing.
DemoMode& buildDemo(Engine& e, MenuManager& m, GameObject& menuPanel,
                    std::vector<GameObject*> hide) {
    // A separate object, outside the overlay and the canvases it is told to hide, so switching
    // those off does not switch off the demo as well.
    GameObject& holder = e.create("DemoMode");
    DemoMode& demo = holder.addComponent<DemoMode>();
    demo.buildCourse = buildDemoCourse;
    demo.firstPanel = menuPanel;
    // The list holds pointers, but the handles are copied into blockers at this moment. They must
    // already refer to the pop-ups, or the demo would keep empty handles.
    for (const Handle<GameObject>* h :
         {&m.notEnoughCoinsPanel, &m.noInternetAvailablePanel, &m.noAdavailablePanel,
          &m.carUnlockedCongPanel, &m.LoadingScreenPanel})
        demo.blockers.push_back(*h);
    for (GameObject* o : hide) demo.hideWhilePlaying.emplace_back(o);

    // Order 20 puts the overlay above the menu at 0 and the pop-ups at 10.
    GameObject& overlay = canvas(e, "DemoOverlay", 20);
    // Transparent like a clearPanel, but its raycastTarget is left alone, so it does catch
    // presses.
    GameObject& sheet = panel(ads::adFreeArea(overlay), "demoSheet", Color{0, 0, 0, 0});
    GameObject& bar =
        card(sheet, "demoCard", kTop, {0, 36}, {1040, 190}, Color::rgb(0x101828, 0.78f));
    image(bar, "demoBadge", kLeft, {34, 0}, {130, 130}, style::kWarm, style::kRound, Icon::Video)
        .getComponent<Image>()
        ->iconSize = 0.5f;
    GameObject& heading = label(bar, "demoCaption", "LEVEL 1", kTopLeft, {196, 26}, {800, 76},
                                style::kHeading * 0.85f, style::kPaper, TextAlign::Left);
    labelOf(heading).bold = true;
    demo.caption = labelOf(heading);
    label(bar, "demoHint", "Demo \xC2\xB7 press any key or click to play", kTopLeft, {198, 108},
          {800, 56}, style::kBody * 0.9f, Color{1, 1, 1, 0.8f}, TextAlign::Left);
    overlay.setActive(false);
    demo.overlay = overlay;

    Handle<DemoMode> dh(demo);
    // Goes down to the button through the column it was built in, so buildMainMenuPanel must have
    // run. If either lookup fails, the button is simply left without an action.
    GameObject* col = menuPanel.findChild("MainButtons");
    if (GameObject* b = col != nullptr ? col->findChild("watchDemo") : nullptr)
        onClick(*b, [dh] {
            if (DemoMode* d = dh.get()) d->watchDemo();
        });
    return demo;
}

}  // namespace

// Registers what an UnlockCarByVideo reward does: it is passed to the MenuManager's count of
// watched videos. The callback goes through a handle, so a reward that arrives after the menu has
// been destroyed changes nothing.
void takeMenuRewards(MenuManager& menu) {
    Handle<MenuManager> h(menu);
    AdsManager::takeReward(RewardAdType::UnlockCarByVideo, h, [h] {
        if (MenuManager* m = h.get()) m->updateRewardedAdsToUnlockCar();
    });
}

// The order of the steps matters. Controllers come before the panels wired to them, the store
// panel before the main menu, the mode panel before the level lists, the pop-ups before the demo,
// and MenuStage and the back handler last, because they copy handles that the earlier steps fill
// in.
void buildMainMenuScene(Engine& e) {
    GameObject* turntable = nullptr;
    GameObject* garageCarsRoot = nullptr;
    GameObject* storeRoot = nullptr;
    buildShowroom(e, turntable, garageCarsRoot, storeRoot);

    // The controllers first, so every panel can be wired to them.
    GameObject& mo = e.create("MenuManager");
    MenuManager& m = mo.addComponent<MenuManager>();
    takeMenuRewards(m);
    m.carPrices.assign(std::begin(kGarageCarPrices), std::end(kGarageCarPrices));
    GameObject& so = e.create("VehicleStore");
    Store_Manager& s = so.addComponent<Store_Manager>();
    // Pushed in vehicle order, so the index of a price is the index of its vehicle, as it is for
    // the models and the colour strips.
    for (int v = 0; v < kVehicleCount; ++v) s.vPrice.push_back(vehicleInfo(v).price);
    GameObject& po = e.create("CarPaint");
    CarSpecs& paint = po.addComponent<CarSpecs>();

    // Garage cars 1 to 3 are store vehicles 0 to 2, so their paint is the one driven.
    for (int k = 1; k <= kGarageCars; ++k) {
        vehicle_models::ShowroomModel car = vehicle_models::buildShowroomModel(
            e, *garageCarsRoot, fmt::format("garageCar{}", k), k - 1, 1);
        car.root->setActive(k == 1);
        m.cars.emplace_back(car.root);
        // The same root goes into m.cars and paint.cars at the same index, so the car being
        // browsed and the car being painted can be matched by number.
        paint.cars[static_cast<std::size_t>(k - 1)] = car.root;
        // The materials are separately named fields, so this array of pointers lets the loop reach
        // them by index: garage car 2 fills cars2Material through entry 1.
        Handle<MeshRenderer>* r[] = {&paint.cars1Material, &paint.cars2Material,
                                     &paint.cars3Material};
        *r[k - 1] = car.paintable;
    }
    // Gathers the store's seven body lists so that they can be indexed by vehicle. The loop below
    // runs to kVehicleCount, which must not exceed the entries here: a new vehicle needs its own
    // list in Store_Manager and a line in this array.
    std::vector<Handle<GameObject>>* bodies[] = {&s.body_color,  &s.body_color1, &s.body_color2,
                                                 &s.body_color3, &s.body_color4, &s.body_color5,
                                                 &s.body_color6};
    for (int v = 0; v < kVehicleCount; ++v) {
        vehicle_models::ShowroomModel veh = vehicle_models::buildShowroomModel(
            e, *storeRoot, fmt::format("storeVehicle{}", v), v, kBodyVersions);
        s.vehicle.emplace_back(veh.root);
        for (GameObject* version : veh.versions) bodies[v]->emplace_back(version);
    }
    // Keeps the store's vehicles from standing in the garage cars before MenuStage has had its
    // first update.
    storeRoot->setActive(false);

    // Music and the menu's sound source.
    GameObject& music = e.create("Music");
    AudioSource& musicSrc = music.addComponent<AudioSource>();
    musicSrc.clip = clips::get("music_menu");
    musicSrc.loop = true;
    musicSrc.playOnAwake = true;
    m.Music = musicSrc;
    GameObject& sound = e.create("Sound");
    m.Sound = sound.addComponent<AudioSource>();
    if (auto* es = e.service<EventSystem>()) {
        Handle<AudioSource> clickSource = m.Sound;
        // A single hook plays the sound for any clicked button, so panels need no sound code. The
        // clip is chosen by the button's object name, which means that renaming a button can
        // change its sound.
        es->onAnyClick = [clickSource](Button& b) {
            if (AudioSource* a = clickSource.get())
                a->playOneShot(clips::clickFor(b.gameObject().name()), 0.8f);
        };
    }

    // Cameras: the showroom's circles the turntable, the garage's turns around the car while
    // held, the store's orbits the vehicle on drag. On a portrait window the car sits below the
    // menu's buttons (the others have theirs at the top and bottom edges).
    GameObject& showroomCam = cameraObject(e, "ShowroomCamera", {5.4f, 2.3f, 6.2f}, kFocus, -0.42f);
    showroomCam.addComponent<MainMenu>().vehicleRoot = *turntable;
    // A root object rather than a child of the turntable, so the point the cameras turn around
    // stays still while the table moves.
    GameObject& focus = empty(e, nullptr, "CarFocus", kFocus);
    GameObject& garageCam = cameraObject(e, "GarageCamera", {-5.2f, 2.0f, 6.0f}, kFocus, -0.1f);
    CameraMove& move = garageCam.addComponent<CameraMove>();
    move.isGarage = true;
    move.target = focus;
    move.speed = 6;
    garageCam.setActive(false);
    GameObject& storeCam = cameraObject(e, "StoreCamera", {5.6f, 3.2f, 6.6f}, kFocus, -0.1f);
    MouseOrbitImproved& orbit = storeCam.addComponent<MouseOrbitImproved>();
    orbit.target = focus;
    // Just a starting value: MenuStage replaces it on its first update with the distance that fits
    // the selected vehicle.
    orbit.distance = 8;
    orbit.xSpeed = 12;
    orbit.ySpeed = 60;
    orbit.yMinLimit = 2;
    orbit.yMaxLimit = 60;
    orbit.distanceMin = 4;
    orbit.distanceMax = 20;
    storeCam.setActive(false);

    // The panels.
    // Both canvases keep what the player must reach in the room the ads leave.
    GameObject& ui = ads::adFreeArea(canvas(e, "MenuCanvas", 0));
    GameObject& top = ads::adFreeArea(canvas(e, "MenuPopups", 10));
    GameObject* storePanel = nullptr;
    // The store panel is made first so the main menu's store button can open it; it is placed
    // after the main menu in the hierarchy so that it draws on top.
    GameObject& menuHolder = element(ui, "MainMenuHolder");
    rt(menuHolder).stretch();
    GameObject& storeHolder = element(ui, "StoreHolder");
    rt(storeHolder).stretch();
    // The coin badge stays over every panel.
    GameObject& coinBadge =
        image(ui, "CoinBadge", kTopRight, {-60, 50}, {320, 100}, style::kPaper, style::kRound);
    coinBadge.getComponent<Image>()->shadow = true;
    image(coinBadge, "CoinIcon", kLeft, {16, 0}, {68, 68}, style::kCoin, style::kRound, Icon::Coin);
    m.coinText = labelOf(label(coinBadge, "coinText", "", kRight, {-32, 0}, {210, 80},
                               style::kHeading * 0.8f, style::kInk, TextAlign::Right));
    buildStorePanel(e, storeHolder, s, m, storePanel);
    buildMainMenuPanel(menuHolder, m, *storePanel);
    // Finds its parts by name, so it can be added only once the main menu's buttons and cards
    // exist. The same holds for addPanelFits, which comes after the garage, mode and level panels.
    addMenuFit(*m.menuPanel.get(), coinBadge);
    // Wired here because the menu panel did not exist yet when the store was built. Leaving the
    // store does not refresh the coin badge here; MenuStage does that when it sees the store
    // close.
    if (GameObject* back = storePanel->findChild("storeBack")) {
        Handle<GameObject> sp(*storePanel), mp = m.menuPanel;
        onClick(*back, [sp, mp] {
            if (GameObject* x = mp.get()) x->setActive(true);
            if (GameObject* x = sp.get()) x->setActive(false);
        });
    }
    buildGaragePanel(e, menuHolder, m, paint);
    buildModePanel(menuHolder, m);
    buildLevelSelection(menuHolder, m);
    addPanelFits(menuHolder, *storePanel, coinBadge);
    buildSettingsPanel(menuHolder, m);
    buildQuitPanel(menuHolder, m);
    auto& chooser = e.create("MusicChooser").addComponent<MusicChooser>();
    chooser.source = m.Music;
    chooser.fallback = clips::get("music_menu");
    // The garage and the store share one piece; the other screens fall back to the menu's. The
    // demo's entry is put in front of these further down, once its overlay exists.
    chooser.byObject = {{m.garagePanel, clips::get("music_garage")},
                        {Handle<GameObject>(*storePanel), clips::get("music_garage")}};
    buildPopups(top, m);

    // The lookup includes inactive objects and goes by the names given in buildShowroom.
    GameObject* showroomSet = e.findIncludingInactive("Showroom");
    GameObject* showroomLight = e.findIncludingInactive("Environment");
    Handle<DemoMode> demo(buildDemo(e, m, *m.menuPanel.get(),
                                    {ui.parent(), top.parent(), showroomSet, showroomLight}));
    if (DemoMode* d = demo.get())  // the demo has its own piece
        chooser.byObject.insert(chooser.byObject.begin(), {d->overlay, clips::get("music_demo")});

    GameObject& stageObj = e.create("MenuStage");
    MenuStage& stage = stageObj.addComponent<MenuStage>();
    stage.garagePanel = m.garagePanel;
    stage.storePanel = *storePanel;
    stage.showroomCamera = showroomCam;
    stage.garageCamera = garageCam;
    stage.storeCamera = storeCam;
    stage.garageCars = *garageCarsRoot;
    stage.storeVehicles = *storeRoot;
    stage.coinBadge = coinBadge;
    // The Controls and option screens were built directly under this holder, so this is where
    // MenuStage has to look for them when it decides whether to hide the coin badge.
    stage.settingsRoot = menuHolder;
    stage.coinText = m.coinText;
    stage.storeOrbit = orbit;
    stage.store = s;

    // Escape and pad B step back the way the on-screen back buttons do.
    if (auto* es = e.service<EventSystem>()) {
        Handle<MenuManager> mh(m);
        Handle<GameObject> sp(*storePanel);
        Handle<GameObject> cp(menuHolder.findChild("controlsPanel"));
        // Runs through the possible states from the topmost layer down and returns at the first
        // match, so one press goes back exactly one step. A new screen has to be placed according
        // to what it covers; left out, Escape on it would fall through to the quit question.
        es->setBackHandler([mh, sp, cp, demo] {
            MenuManager* mm = mh.get();
            if (mm == nullptr) return;
            // The key that ends a demo does nothing else.
            if (DemoMode* d = demo.get(); d != nullptr && d->playing()) return;
            // Looks at the panel's own switch and not at its parents, so a panel inside a closed
            // frame may still count as open. Check the frame first, as is done for the level
            // lists.
            auto open = [](const Handle<GameObject>& h) { return h && h->activeSelf(); };
            if (open(mm->LoadingScreenPanel)) return;
            // Pop-ups are tested before the screens because they lie over them: the screen
            // underneath is usually still open, and would otherwise be closed in their place.
            if (open(mm->notEnoughCoinsPanel)) return mm->notEnoughCoinsPanelClose();
            if (open(mm->noInternetAvailablePanel)) return mm->nointernetPanelClose();
            if (open(mm->noAdavailablePanel)) return mm->noAdAvailableClose();
            if (open(mm->carUnlockedCongPanel)) return mm->carUnlockPanelClose();
            // Does what the store's back button does. The store is tested before the menu's
            // screens because it is switched separately from them.
            if (sp && sp->activeSelf()) {
                sp->setActive(false);
                if (GameObject* x = mm->menuPanel.get()) x->setActive(true);
                return;
            }
            // If the frame is open but neither list is, nothing returns here and the checks go on
            // with the mode panel.
            if (open(mm->levelSelectionMainObj)) {
                if (open(mm->cityModePanel)) return mm->activePanel("cityBack");
                if (open(mm->modernModePanel)) return mm->activePanel("modernBack");
            }
            if (open(mm->modeSelectionPanel)) return mm->activePanel("modeBack");
            if (open(mm->garagePanel)) return mm->activePanel("garageBack");
            if (open(mm->settingsPanel)) return mm->activePanel("settingsBack");
            if (open(cp)) {
                // The screen's own back() is called instead of activePanel, since Controls was
                // opened from the settings without MenuManager taking part.
                if (ControlsScreen* cs = cp->getComponent<ControlsScreen>()) return cs->back();
            }
            // The option screens share a parent with the Controls panel, so that parent is the
            // place to search. With no option screen open the result is null and the checks
            // continue.
            if (GameObject* root = cp ? cp->parent() : nullptr)
                if (OptionsScreen* os = openOptionsScreen(*root)) return os->back();
            if (open(mm->quitPanel)) return mm->activePanel("quitNo");
            // Reached when nothing else is open, that is on the main menu itself: the key then
            // asks whether to quit rather than quitting at once.
            mm->activePanel("quitPanel");
        });
    }
}

}  // namespace ts
