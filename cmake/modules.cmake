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
elseif(TS_SANITIZE STREQUAL "thread")
  target_compile_options(ts_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(ts_options INTERFACE -fsanitize=thread)
endif()
target_compile_definitions(ts_options INTERFACE GLM_FORCE_XYZW_ONLY TS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# ts_module(NAME DEPS a b c): a static library from every .cpp in the calling folder.
function(ts_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ts_options ${M_DEPS})
endfunction()

# ts_test(NAME DEPS ...): one gtest binary from every .cpp in the calling folder.
function(ts_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ts_test_support ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
