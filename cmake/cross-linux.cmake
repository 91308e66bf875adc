# What the Linux cross builds share.  The including toolchain file sets
# CMAKE_SYSTEM_PROCESSOR, CROSS_TRIPLET (Debian's g++-<triplet> package) and
# QEMU_CPU (qemu-user's qemu-<cpu>, which runs the tests' programs here).
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_CXX_COMPILER NAMES ${CROSS_TRIPLET}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# ctest runs the test programs through the emulator, which finds the
# target's C and C++ libraries under -L.  Without qemu-user, or with
# -DCROSS_USE_EMULATOR=OFF, nothing is run, and the configure step says what
# it chose instead.
option(CROSS_USE_EMULATOR "Run the target's programs under qemu-user where it is installed" ON)
find_program(CROSS_QEMU qemu-${QEMU_CPU})
if(CROSS_QEMU AND CROSS_USE_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CROSS_QEMU};-L;/usr/${CROSS_TRIPLET}")
endif()
