# What the MinGW-w64 cross builds share.  The including toolchain file sets
# CMAKE_SYSTEM_PROCESSOR and MINGW_TRIPLET (Debian's g++-mingw-w64-* package).
set(CMAKE_SYSTEM_NAME Windows)

# The posix-thread flavour, where Debian installs both.
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-posix ${MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# ctest runs the test programs under Wine.
find_program(MINGW_WINE wine)
if(MINGW_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${MINGW_WINE}")
endif()
