# The program compiled to WebAssembly, twice from the same objects:
#
#   grade-average.js    a console program that node runs (src/web/node_console.js
#                       lends it node's standard streams)
#   grade-average.html  one page that holds everything it needs, the program,
#                       xterm.js and the page's own script (src/web/page.js),
#                       so that it opens from file:// with no network
#
# Both carry their WebAssembly inside (cmake/GradeAverageTargetOptions.cmake),
# for a page from file:// may not load a separate .wasm.  A page's code cannot block, so the program's reads and its
# pause wait through Asyncify (src/console_pause_web.cpp).

# The terminal drawn in the page, from the npm registry, pinned by the
# integrity the registry records.
set(GRADE_AVERAGE_XTERM_PACKAGE @xterm/xterm 6.0.0
    sha512-TQwDdQGtwwDt+2cgKDLn0IRaSxYu1tSUjgKarSDkUM0ZNiSRXFpjxEsvc/Zgc5kq5omJ+V0a8/kIM2WD3sMOYg==)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/npm_package.py"
        "${PROJECT_BINARY_DIR}/npm" ${GRADE_AVERAGE_XTERM_PACKAGE}
    OUTPUT_VARIABLE xterm OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Asyncify's program returns from main() at the first wait, and emscripten
# then forgets main's exit status: the host starts main() itself instead,
# with ccall, whose promise gives the status once the program has ended.
set(web_link_options -sASYNCIFY -sFILESYSTEM=0 -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=ccall)
# Optimised for size at the link, where binaryen optimises the whole
# WebAssembly: the page is loaded whole before its first prompt.
list(APPEND web_link_options -Oz)
target_link_options(grade-average PRIVATE ${web_link_options} -sENVIRONMENT=node
    "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/node_console.js")
set_property(TARGET grade-average APPEND PROPERTY LINK_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/web/node_console.js")

# The page's program starts when the page calls startGradeAverage(), once
# for each run.
add_executable(grade-average-page main.cpp)
target_link_libraries(grade-average-page PRIVATE grade_dialogue console_pause)
grade_average_target_options(grade-average-page)
target_link_options(grade-average-page PRIVATE ${web_link_options} -sENVIRONMENT=web
    -sMODULARIZE -sEXPORT_NAME=startGradeAverage)

set(page "${PROJECT_BINARY_DIR}/grade-average.html")
set(page_sources "${CMAKE_CURRENT_SOURCE_DIR}/web/page.html" "${CMAKE_CURRENT_SOURCE_DIR}/web/page.js")
add_custom_command(OUTPUT "${page}"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/web" "-DXTERM=${xterm}"
        "-DPROGRAM=$<TARGET_FILE:grade-average-page>" "-DVERSION=${PROJECT_VERSION}"
        "-DOUTPUT=${page}" -P "${PROJECT_SOURCE_DIR}/cmake/make-web-page.cmake"
    DEPENDS grade-average-page ${page_sources} "${PROJECT_SOURCE_DIR}/cmake/make-web-page.cmake"
    COMMENT "Making the page, grade-average.html")
add_custom_target(grade-average-html ALL DEPENDS "${page}")
