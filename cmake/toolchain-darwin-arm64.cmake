# Cross build for macOS on Apple silicon with zig, built here to show that the
# program compiles against Darwin's headers; nothing of it runs here.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(ZIG_TARGET aarch64-macos)
include("${CMAKE_CURRENT_LIST_DIR}/darwin-zig.cmake")
