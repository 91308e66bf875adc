# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686),
# tested under Wine with its 32-bit support (wine32:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
