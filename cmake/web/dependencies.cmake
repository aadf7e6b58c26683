# The browser build's libraries (emcmake): SDL2, Bullet and SQLite built for WebAssembly from
# Debian's source packages by cmake/web/build-libs.sh, the header-only ones from the Debian
# packages the desktop uses. They keep the desktop build's target names, so the folders'
# CMake files stay the same; libepoxy and libcurl have web twins in the code and no library.
set(TS_WEB_DEPS ${CMAKE_SOURCE_DIR}/build/web-deps/install CACHE PATH
  "Where cmake/web/build-libs.sh installed the browser build's libraries")
if(NOT EXISTS ${TS_WEB_DEPS}/lib/libSDL2.a)
  message(FATAL_ERROR "No web libraries in ${TS_WEB_DEPS}: run scripts/web (it builds them once)")
endif()
set(inc ${TS_WEB_DEPS}/include)
set(lib ${TS_WEB_DEPS}/lib)

function(ts_web_target name)
  cmake_parse_arguments(W "" "" "INCLUDE;LIBS;DEFINES;LINK" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${W_INCLUDE}"
    INTERFACE_LINK_LIBRARIES "${W_LIBS}"
    INTERFACE_COMPILE_DEFINITIONS "${W_DEFINES}"
    INTERFACE_LINK_OPTIONS "${W_LINK}")
endfunction()

ts_web_target(PkgConfig::SDL2 INCLUDE ${inc}/SDL2 LIBS ${lib}/libSDL2.a)
ts_web_target(PkgConfig::EPOXY LINK "SHELL:-s MIN_WEBGL_VERSION=2" "SHELL:-s MAX_WEBGL_VERSION=2")
ts_web_target(PkgConfig::BULLET INCLUDE ${inc}/bullet
  LIBS ${lib}/libBulletDynamics.a ${lib}/libBulletCollision.a ${lib}/libLinearMath.a)
ts_web_target(SQLite::SQLite3 INCLUDE ${inc} LIBS ${lib}/libsqlite3.a)
ts_web_target(CURL::libcurl)
ts_web_target(Threads::Threads)
ts_web_target(nlohmann_json::nlohmann_json INCLUDE ${inc})
ts_web_target(fmt::fmt INCLUDE ${inc} DEFINES FMT_HEADER_ONLY)
ts_web_target(glm::glm INCLUDE ${inc})
ts_web_target(CLI11::CLI11 INCLUDE ${inc})
set(STB_INCLUDE_DIR ${inc}/stb)
