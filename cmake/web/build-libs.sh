#!/usr/bin/env bash
# Builds SDL2, Bullet and SQLite for the browser from Debian's source packages (fetched into
# build/web-deps/src by scripts/setup-web-deps) and installs them into build/web-deps/install.
# Each library is built once: a stamp file per library marks it done. Only what the game uses
# is compiled: SDL2 without its 2D renderer, threads, haptics, HID, power, locale and
# shared-object loading (sensors only as SDL's dummy driver: a controller's tilt asks for them);
# Bullet's rigid-body dynamics and collision only; SQLite's amalgamation.
#   JOBS=N (default: the machine's cores)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD/build/web-deps
src=$root/src
prefix=$root/install
jobs=${JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$prefix/lib" "$prefix/include" "$root/stamps"

stamp() { [ -f "$root/stamps/$1" ]; }
done_() { touch "$root/stamps/$1"; }

# SDL2 without its configure step (minutes of compiler probes under emcc): SDL's own
# configuration for Emscripten, trimmed by cmake/web/SDL_config.h, and only the sources the
# game's subsystems need (video, events, audio, joystick, timers; the rest as stubs).
sdl_sources="*.c atomic/*.c audio/*.c audio/emscripten/*.c audio/dummy/*.c cpuinfo/*.c dynapi/*.c
  events/*.c file/*.c haptic/*.c haptic/dummy/*.c joystick/*.c joystick/emscripten/*.c libm/*.c
  locale/*.c locale/dummy/*.c misc/*.c misc/dummy/*.c power/*.c render/*.c sensor/*.c sensor/dummy/*.c
  stdlib/*.c
  thread/*.c thread/generic/*.c timer/*.c timer/unix/*.c video/*.c video/emscripten/*.c
  video/yuv2rgb/*.c loadso/dummy/*.c filesystem/dummy/*.c"
if ! stamp sdl2-direct-sensors; then
  echo "web: building SDL2"
  b=$root/build-sdl2
  rm -rf "$b" "$prefix/include/SDL2"
  mkdir -p "$b/obj" "$prefix/include/SDL2"
  cp "$src/sdl2/include/"*.h "$prefix/include/SDL2/"
  cp cmake/web/SDL_config.h "$prefix/include/SDL2/SDL_config.h"
  # shellcheck disable=SC2086 # the patterns expand in SDL's source folder
  (cd "$src/sdl2/src" && ls $sdl_sources) >"$b/sources.txt"
  (cd "$src/sdl2/src" && xargs -P "$jobs" -I{} sh -c \
    'emcc -O2 -w -DSDL_STATIC_LIB -I"$1" -idirafter video/khronos -c "$2" -o "$3/$(echo "$2" | tr / _).o"' \
    _ "$prefix/include/SDL2" {} "$b/obj" <"$b/sources.txt")
  rm -f "$prefix/lib/libSDL2.a"
  emar rcs "$prefix/lib/libSDL2.a" "$b"/obj/*.o
  done_ sdl2-direct-sensors
fi

if ! stamp bullet; then
  echo "web: building Bullet"
  rm -rf "$root/build-bullet"
  emcmake cmake -S "$src/bullet" -B "$root/build-bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON \
    >"$root/bullet-configure.log"
  cmake --build "$root/build-bullet" -j "$jobs" --target BulletDynamics BulletCollision LinearMath >"$root/bullet-build.log"
  mkdir -p "$prefix/include/bullet"
  for lib in BulletDynamics BulletCollision LinearMath; do
    cp "$(find "$root/build-bullet" -name "lib$lib.a" | head -n1)" "$prefix/lib/"
  done
  (cd "$src/bullet/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
  done_ bullet
fi

if ! stamp sqlite3; then
  echo "web: building SQLite"
  rm -rf "$root/build-sqlite3"
  mkdir -p "$root/build-sqlite3"
  # Its own configure and make produce the amalgamation (sqlite3.c), built here with emcc.
  (cd "$root/build-sqlite3" && "$src/sqlite3/configure" --disable-tcl --disable-readline \
    >"$root/sqlite3-configure.log" && make -j "$jobs" sqlite3.c >"$root/sqlite3-build.log")
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
    -c "$root/build-sqlite3/sqlite3.c" -o "$root/build-sqlite3/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$root/build-sqlite3/sqlite3.o"
  cp "$root/build-sqlite3/sqlite3.h" "$prefix/include/"
  done_ sqlite3
fi

# The header-only libraries come from the Debian packages the desktop build uses; only their
# own folders are put on the browser build's include path (not all of /usr/include).
for d in nlohmann fmt spdlog glm CLI stb; do
  [ -e "$prefix/include/$d" ] || ln -s "/usr/include/$d" "$prefix/include/$d"
done
