# Shared compile settings and the helper every source folder uses to declare its library.
add_library(ts_options INTERFACE)
target_compile_options(ts_options INTERFACE -Wall -Wextra -Wpedantic
  -Wnon-virtual-dtor -Wno-missing-field-initializers)
# GCC 12 reports false -Wrestrict/-Wstringop-overflow hits inside libstdc++'s std::string at -O3.
# -Wshadow=local is GCC's spelling; clang (the fuzz preset) has no such option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(ts_options INTERFACE -Wshadow=local -Wno-restrict -Wno-stringop-overflow)
endif()
if(TS_WERROR)
  target_compile_options(ts_options INTERFACE -Werror)
endif()
if(TS_SANITIZE STREQUAL "address")
  target_compile_options(ts_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(ts_options INTERFACE -fsanitize=address,undefined)
  # CI builds this on two cores: gold links the sanitized binaries in about a third less time.
  # (Not with clang: gold cannot export the local symbols of clang's ASan runtime.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(ts_options INTERFACE -fuse-ld=gold)
  endif()
elseif(TS_SANITIZE STREQUAL "thread")
  target_compile_options(ts_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(ts_options INTERFACE -fsanitize=thread)
endif()
if(EMSCRIPTEN)
  # The browser build throws and catches with WebAssembly's own exceptions (the default
  # aborts at the first throw; bad files are reported through exceptions).
  target_compile_options(ts_options INTERFACE -fwasm-exceptions
    -Wno-deprecated-experimental-coroutine -Wno-dollar-in-identifier-extension)
  target_link_options(ts_options INTERFACE -fwasm-exceptions)
endif()
target_compile_definitions(ts_options INTERFACE GLM_FORCE_XYZW_ONLY TS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The browser build (emcmake, TS_WEB) swaps a few platform files for their web twins: a file
# named *_desktop.cpp is built for the desktop only, *_web.cpp for the browser only.
if(EMSCRIPTEN)
  set(TS_WEB ON)
  set(TS_OTHER_PLATFORM_SUFFIX _desktop.cpp)
else()
  set(TS_WEB OFF)
  set(TS_OTHER_PLATFORM_SUFFIX _web.cpp)
endif()

# ts_module(NAME DEPS a b c): a static library from every .cpp in the calling folder.
function(ts_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "${TS_OTHER_PLATFORM_SUFFIX}$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ts_options ${M_DEPS})
endfunction()

# Under ASan, whatever opens a GL context runs with Mesa's driver preloaded. The driver is
# unloaded at exit while memory it allocated is still referenced from its own globals; once they
# are gone LSan reports that memory as leaked from "<unknown module>". Kept loaded, its globals
# stay visible and the memory reachable, so leak detection stays on with nothing suppressed.
# ASan wants its runtime first among the preloaded libraries; the driver replaces no allocator,
# so that check is waived for these runs only.
set(TS_GL_TEST_ENV "")
if(TS_SANITIZE STREQUAL "address")
  find_file(TS_GL_DRIVER swrast_dri.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(TS_GL_DRIVER)
    set(TS_GL_TEST_ENV "LD_PRELOAD=path_list_prepend:${TS_GL_DRIVER}"
      "ASAN_OPTIONS=string_append::verify_asan_link_order=0")
  else()
    message(WARNING "No Mesa swrast_dri.so found: offscreen GL tests will report the driver's memory as leaked")
  endif()
endif()

# The sanitizer presets, which CI builds on two cores, compile each test folder as a few units:
# gtest, gmock and the game's headers are then instrumented once per unit, not once per file,
# which takes nearly half off the tests' build. So two test files in one folder must not
# define the same name in an anonymous namespace (or as static).
option(TS_UNITY_TESTS "Build each test binary as a unity build" OFF)

# ts_test(NAME DEPS ... [GL_TESTS REGEX]): one gtest binary from every .cpp in the calling
# folder. GL_TESTS names the tests that open a GL context (see TS_GL_TEST_ENV).
function(ts_test name)
  cmake_parse_arguments(T "" "GL_TESTS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ts_test_support ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TS_SANITIZE)
    # The test bodies do little work themselves but cost the most to compile instrumented; the
    # game code they drive keeps the preset's optimisation.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(TS_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  if(T_GL_TESTS AND TS_GL_TEST_ENV)
    # The tests are only known once discovered, so the environment is set by a script ctest
    # reads after the discovered list (${name}_TESTS).
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_gl_env.cmake)
    file(WRITE ${script}
      "foreach(t IN LISTS ${name}_TESTS)\n"
      "  if(t MATCHES [==[${T_GL_TESTS}]==])\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT_MODIFICATION [==[${TS_GL_TEST_ENV}]==])\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
