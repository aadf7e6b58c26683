/*
 * Maps each ground theme to an ambient clip name and builds the looping source object that plays
 * it under a course's root.
 */
#include "scenes/ambient_bed.h"

#include "platform/audio/audio.h"

namespace ts {

const char* ambientClipFor(GroundTheme theme) {
    switch (theme) {
        case GroundTheme::Asphalt:
            return "ambient_city";
        case GroundTheme::Concrete:
            return "ambient_carpark";
        case GroundTheme::Grass:
            return "ambient_park";
        case GroundTheme::Harbour:
            return "ambient_harbour";
        case GroundTheme::Rooftop:
            return "ambient_rooftop";
        case GroundTheme::Depot:
            return "ambient_depot";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler that
    // warns about unhandled enumerators can point out a newly added theme.
    return "ambient_city";
}

GameObject& addAmbientBed(Engine& e, GameObject& courseRoot, GroundTheme theme) {
    GameObject& o = e.create("ambient", &courseRoot);
    AudioSource& a = o.addComponent<AudioSource>();
    a.clip = clips::get(ambientClipFor(theme));
    a.loop = true;
    a.playOnAwake = true;
    // Under the engine and the music: heard when the car stands still.
    a.volume = 0.3f;
    return o;
}

}  // namespace ts
