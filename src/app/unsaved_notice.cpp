/*
 * Builds a hidden card on its own canvas and a separate watcher object that polls the store each
 * update and switches the card on or off. The watcher sits outside the card, so hiding the card
 * does not deactivate it.
 */
#include "app/unsaved_notice.h"

#include "platform/engine/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

class UnsavedNotice : public Component {
  public:
    TS_COMPONENT(UnsavedNotice)
    PrefStore* store = nullptr;
    Handle<GameObject> box;
    // Shown for a while each time saving stops, then out of the player's way.
    void update() override {
        GameObject* b = box.get();
        if (b == nullptr || store == nullptr) return;
        const bool unsaved = !store->healthy();
        // Only the change from healthy to failing stamps the time: a failure at 100 s shows the
        // card until 108 s, and it stays hidden after that until the store recovers and fails
        // again.
        if (unsaved && !wasUnsaved_) shownAt_ = engine().realTime();
        wasUnsaved_ = unsaved;
        const bool show = unsaved && engine().realTime() - shownAt_ < kSeconds;
        if (b->activeSelf() != show) b->setActive(show);
    }

  private:
    static constexpr double kSeconds = 8;
    bool wasUnsaved_ = false;
    double shownAt_ = 0;
};

}  // namespace

void installUnsavedNotice(PlatformContext& ctx) {
    Engine& e = ctx.engine;
    GameObject& canvas = ui::canvas(e, "UnsavedNoticeCanvas", 1001);
    canvas.dontDestroyOnLoad();
    GameObject& box = ui::card(canvas, "unsavedNotice", {0, 1}, {40, -40}, {900, 64},
                               Color{0.55f, 0.12f, 0.1f, 0.85f});
    if (auto* g = box.getComponent<Graphic>()) g->raycastTarget = false;  // a notice, not a button
    ui::label(box, "unsavedNoticeText", "Progress is not being saved: the save cannot be written",
              {0.5f, 0.5f}, {0, 0}, {880, 56}, style::kSmall, Color{1, 1, 1, 1});
    box.setActive(false);
    GameObject& watch = e.create("UnsavedNotice");
    watch.dontDestroyOnLoad();
    auto& notice = watch.addComponent<UnsavedNotice>();
    // A plain pointer, unlike the box handle, so the store must outlive the watcher.
    notice.store = &ctx.prefs;
    notice.box = &box;
}

}  // namespace ts
