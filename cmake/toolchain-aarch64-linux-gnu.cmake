# Cross build for 64-bit ARM Linux (Raspberry Pi OS and other ARM boards)
# with Debian's g++-aarch64-linux-gnu, tested under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CROSS_TRIPLET aarch64-linux-gnu)
set(QEMU_CPU aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake")
