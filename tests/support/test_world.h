#pragma once
// A headless game for scenario tests: its own engine, an in-memory preference store and a
// captured log, stepped at a fixed frame time.

#include <cmath>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/pressable.h"
#include "platform/engine/settings.h"
#include "platform/prefs/prefs.h"

namespace ts::test {

class TestWorld {
  public:
    explicit TestWorld(double dt = 1.0 / 60.0) : dt_(dt), prefsSystem_(prefs) {
        engine.setService<PrefStore>(&prefs);
        engine.setService<Settings>(&settings);
        engine.addSystem(&prefsSystem_);
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.frame(dt_);
    }
    // Steps whole frames until `seconds` of real (unscaled) frame time have gone by.
    void run(double seconds) {
        int frames = static_cast<int>(std::llround(seconds / dt_));
        step(frames);
    }
    // Presses the first active object of that name that can be pressed.
    bool press(const std::string& name) {
        for (const auto& o : engine.objects()) {
            if (o->destroyed() || !o->activeInHierarchy() || o->name() != name) continue;
            for (const auto& c : o->components())
                if (auto* p = dynamic_cast<Pressable*>(c.get())) return p->press();
        }
        return false;
    }
    double dt() const { return dt_; }

    log::LogCapture log;  // first, so it hears everything the engine says
    Engine engine;
    MemoryPrefStore prefs;
    Settings settings;

  private:
    double dt_;
    PrefsSystem prefsSystem_;
};

}  // namespace ts::test
