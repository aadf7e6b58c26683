/* SDL's own configuration for Emscripten (SDL_config_emscripten.h), less the parts the game
   does not use: no 2D renderer, no shared-object loading, power, locale, URL, sensor or haptic
   support, no file-system paths. Used by cmake/web/build-libs.sh instead of SDL's configure. */
#ifndef SDL_config_h_
#define SDL_config_h_

#include "SDL_config_emscripten.h"
#include "SDL_platform.h"

#undef SDL_LOADSO_DLOPEN
#define SDL_LOADSO_DISABLED 1
#define SDL_LOADSO_DUMMY 1
#undef SDL_POWER_EMSCRIPTEN
#define SDL_POWER_DISABLED 1
#undef SDL_FILESYSTEM_EMSCRIPTEN
#define SDL_FILESYSTEM_DISABLED 1
#define SDL_FILESYSTEM_DUMMY 1
#undef SDL_VIDEO_RENDER_OGL_ES2
#define SDL_RENDER_DISABLED 1
#undef SDL_AUDIO_DRIVER_DISK
#define SDL_LOCALE_DISABLED 1
#define SDL_LOCALE_DUMMY 1
#define SDL_MISC_DISABLED 1
#define SDL_MISC_DUMMY 1
#define SDL_SENSOR_DISABLED 1
#undef SDL_SENSOR_DUMMY
#define SDL_HAPTIC_DUMMY 1

#endif /* SDL_config_h_ */
