# Cross build for IBM Z Linux, a big-endian CPU, with Debian's
# g++-s390x-linux-gnu, tested under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CROSS_TRIPLET s390x-linux-gnu)
set(QEMU_CPU s390x)
include("${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake")
