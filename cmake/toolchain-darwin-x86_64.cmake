# Cross build for macOS on Intel Macs with zig, built here to show that the
# program compiles against Darwin's headers; nothing of it runs here.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZIG_TARGET x86_64-macos)
include("${CMAKE_CURRENT_LIST_DIR}/darwin-zig.cmake")
