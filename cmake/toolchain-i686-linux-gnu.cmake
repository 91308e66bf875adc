# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, tested
# under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CROSS_TRIPLET i686-linux-gnu)
set(QEMU_CPU i386)
include("${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake")
