# What the Darwin cross builds share: zig 0.11 as the compiler, which
# carries Darwin's C headers and its own libc++, and links Mach-O.  The
# including toolchain file sets CMAKE_SYSTEM_PROCESSOR and ZIG_TARGET.
# zig is found on PATH, or given with -DGRADE_AVERAGE_ZIG=/path/to/zig;
# .ci/run darwin downloads it.  Nothing built here runs on this machine.
set(CMAKE_SYSTEM_NAME Darwin)

find_program(GRADE_AVERAGE_ZIG zig REQUIRED)
# The configure step's checks read this file again, in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GRADE_AVERAGE_ZIG)
# The wrapper and its two fixed arguments (cmake/zig-c++).
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/zig-c++;${GRADE_AVERAGE_ZIG};${ZIG_TARGET}")
# zig's own archiver (llvm-ar): its linker cannot read the symbol table of
# GNU ar's archives ("MalformedArchive").
set(CMAKE_AR "${GRADE_AVERAGE_ZIG}")
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "<CMAKE_AR> ranlib <TARGET>")

# No Xcode or SDK on this machine: zig brings the headers and the system
# library's stubs itself.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
