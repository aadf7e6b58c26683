# The browser build's output: build/web/site/ holds index.html, tightspot.js, tightspot.wasm and
# tightspot.data (the courses, the bundled remote values and the two fonts), a static folder that
# any web server can serve as it is.
set(TS_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(font_dir /usr/share/fonts/truetype/dejavu)
set_target_properties(tightspot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TS_SITE_DIR} SUFFIX .js)
target_link_options(tightspot PRIVATE
  "SHELL:-s ALLOW_MEMORY_GROWTH=1" "SHELL:-s INITIAL_MEMORY=67108864"
  "SHELL:-s FORCE_FILESYSTEM=1" -lidbfs.js "SHELL:-s EXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/packaging/web/library.js"
  "SHELL:-s DEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['ts_web_sdl_helpers']"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=['FS','ENV','addRunDependency','removeRunDependency','UTF8ToString']"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/packaging/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${font_dir}/DejaVuSans.ttf@${font_dir}/DejaVuSans.ttf"
  "SHELL:--preload-file ${font_dir}/DejaVuSans-Bold.ttf@${font_dir}/DejaVuSans-Bold.ttf")
set_property(TARGET tightspot APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/packaging/web/pre.js ${CMAKE_SOURCE_DIR}/packaging/web/library.js)
configure_file(${CMAKE_SOURCE_DIR}/packaging/web/index.html ${TS_SITE_DIR}/index.html COPYONLY)

# The route hint's planner runs in a web worker of its own: tightspot_planner.js and .wasm with
# the courses as tightspot_planner.data (a plain worker: no shared memory, no special headers).
add_executable(tightspot_planner ${CMAKE_SOURCE_DIR}/src/gameplay/route_planning_web.cpp)
target_link_libraries(tightspot_planner PRIVATE ts_gameplay)
set_target_properties(tightspot_planner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TS_SITE_DIR} SUFFIX .js)
target_link_options(tightspot_planner PRIVATE
  "SHELL:-s BUILD_AS_WORKER=1" "SHELL:-s ALLOW_MEMORY_GROWTH=1" "SHELL:-s FORCE_FILESYSTEM=1"
  "SHELL:-s EXPORTED_FUNCTIONS=['_ts_route_worker_plan']"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/courses@/assets/courses")
add_dependencies(tightspot tightspot_planner)
