# The program compiled to WebAssembly by emscripten: a console program that
# node runs, and a page for a browser.  emscripten's own toolchain file does
# the work; this one finds it, and runs the test programs under plain node
# (emcmake's emulator passes --experimental-wasm-threads, which node 20
# refuses).
find_program(GRADE_AVERAGE_EM_CONFIG em-config)
if(NOT GRADE_AVERAGE_EM_CONFIG)
    message(FATAL_ERROR "The web build needs emscripten (em-config, em++): "
        "apt-get install emscripten, or activate an emsdk")
endif()
execute_process(COMMAND "${GRADE_AVERAGE_EM_CONFIG}" EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
find_program(GRADE_AVERAGE_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${GRADE_AVERAGE_NODE}")
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# emscripten's optimiser runs under node and needs acorn, which Debian keeps
# where only Debian's own node looks (a node from elsewhere does not).
if(EXISTS /usr/share/nodejs/acorn)
    set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
endif()
