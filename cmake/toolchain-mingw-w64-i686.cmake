# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
# Built, not run: Wine runs 32-bit programs only with its i386 packages.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
