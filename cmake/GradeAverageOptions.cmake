# The project's options, checked together at configure time.  A pairing that
# cannot work stops here with a message that says what to do, and every flag
# that is not plain ISO C++ is tried on this toolchain before it is used.
#
# Sets, for grade_average_target_options() and src/:
#   GRADE_AVERAGE_FLOAT_OPTIONS, GRADE_AVERAGE_HAVE_PPOLL
#   GRADE_AVERAGE_HARDENING_COMPILE_OPTIONS, GRADE_AVERAGE_HARDENING_LINK_OPTIONS
#   GRADE_AVERAGE_STATIC_LINK_OPTIONS (for the program, when linked statically)
#   GRADE_AVERAGE_REPRODUCIBLE_LINK_OPTIONS
#   GRADE_AVERAGE_SIZE_COMPILE_OPTIONS

include(CheckCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(GRADE_AVERAGE_STATIC
    "Link the program statically, runtime libraries included (off: dynamic, as some distributions require)"
    ON)
option(GRADE_AVERAGE_HARDEN
    "Build with the hardening a distribution uses: stack protector, fortified calls, RELRO, BIND_NOW, PIE"
    ON)
option(GRADE_AVERAGE_TESTS "Build the test suite" OFF)
option(GRADE_AVERAGE_END_TO_END_TESTS
    "With the test suite, build the end-to-end tests too (GoogleTest built for this toolchain)" ON)
option(GRADE_AVERAGE_MEMCHECK
    "Build the test suite and run the end-to-end tests' program under valgrind memcheck" OFF)
option(GRADE_AVERAGE_FUZZ "Build the libFuzzer targets (clang++ only)" OFF)
set(GRADE_AVERAGE_SANITIZE "" CACHE STRING
    "Sanitizers for every target, as for -fsanitize= (e.g. address,undefined)")
set(GRADE_AVERAGE_RELEASE_URL "" CACHE STRING
    "The folder (https://...) where a release's files are published, for the winget manifests")

include(GradeAverageReleaseUrl)
if(GRADE_AVERAGE_RELEASE_URL)
    grade_average_check_release_url(GRADE_AVERAGE_RELEASE_URL "${GRADE_AVERAGE_RELEASE_URL}")
endif()

if(GRADE_AVERAGE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR
        "GRADE_AVERAGE_FUZZ needs clang++, which has libFuzzer (this is ${CMAKE_CXX_COMPILER_ID}): "
        "configure with -DCMAKE_CXX_COMPILER=clang++, or use the fuzz preset.")
endif()

# A sanitizer runtime and valgrind's interception of the heap both need the
# C library linked dynamically: refuse, rather than quietly ship a build that
# is not what was asked for.
if(GRADE_AVERAGE_STATIC)
    foreach(needs_dynamic IN ITEMS GRADE_AVERAGE_SANITIZE GRADE_AVERAGE_MEMCHECK GRADE_AVERAGE_FUZZ)
        if(${needs_dynamic})
            message(FATAL_ERROR
                "${needs_dynamic} cannot be used with a static program: "
                "add -DGRADE_AVERAGE_STATIC=OFF (the sanitize, memcheck and fuzz presets do).")
        endif()
    endforeach()
endif()

if(GRADE_AVERAGE_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "GRADE_AVERAGE_SANITIZE is for g++ and clang++ (-fsanitize=)")
    endif()
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=${GRADE_AVERAGE_SANITIZE}")
    check_compiler_flag(CXX "-fsanitize=${GRADE_AVERAGE_SANITIZE}" GRADE_AVERAGE_HAVE_SANITIZERS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(NOT GRADE_AVERAGE_HAVE_SANITIZERS)
        message(FATAL_ERROR
            "${CMAKE_CXX_COMPILER} cannot build with -fsanitize=${GRADE_AVERAGE_SANITIZE}: "
            "install its sanitizer runtime (libclang-rt-14-dev for clang 14), or pick others.")
    endif()
endif()

if(GRADE_AVERAGE_FUZZ)
    # libFuzzer brings its own main: the check is a fuzz target.
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
    check_cxx_source_compiles([[
        #include <cstddef>
        #include <cstdint>
        extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
        ]] GRADE_AVERAGE_HAVE_LIBFUZZER)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(NOT GRADE_AVERAGE_HAVE_LIBFUZZER)
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot link libFuzzer (-fsanitize=fuzzer): "
            "install libclang-rt-14-dev for clang 14.")
    endif()
endif()

# 32-bit x86 compilers do float arithmetic on the x87 by default, which
# keeps intermediate results wider than float: the program's own code stops
# at its float guard there.  SSE2 computes in float itself, and every x86
# CPU of this century has it.  Flags that already choose the float unit
# (-mfpmath=387, say) are left as they are, and the guard refuses them.
set(GRADE_AVERAGE_FLOAT_OPTIONS)
if(NOT MSVC AND NOT EMSCRIPTEN AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86)$"
        AND NOT CMAKE_CXX_FLAGS MATCHES "-mfpmath=")
    check_compiler_flag(CXX "-msse2 -mfpmath=sse" GRADE_AVERAGE_HAVE_SSE2_FLOAT)
    if(GRADE_AVERAGE_HAVE_SSE2_FLOAT)
        set(GRADE_AVERAGE_FLOAT_OPTIONS -msse2 -mfpmath=sse)
    endif()
endif()

# The console wait sleeps in ppoll; where the C library lacks it (macOS),
# in poll with a pipe that the signal handlers write to.
if(NOT WIN32 AND NOT EMSCRIPTEN)
    include(CheckSymbolExists)
    set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
    check_symbol_exists(ppoll "poll.h" GRADE_AVERAGE_HAVE_PPOLL)
    unset(CMAKE_REQUIRED_DEFINITIONS)
endif()

# Each flag is kept only where this toolchain takes it without a word: a
# flag taken with a warning is no check (clang for Darwin only warns that
# -fstack-clash-protection is unused, and under warnings as errors every
# compile then fails; GNU ld only warns of a -z value it does not know).
function(grade_average_keep_supported kind out)
    set(kept)
    set(CMAKE_REQUIRED_FLAGS -Werror)
    foreach(flag IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "GRADE_AVERAGE_HAVE${flag}" result)
        if(kind STREQUAL "LINK")
            # check_linker_flag() sets the link options itself.
            check_linker_flag(CXX "LINKER:--fatal-warnings;${flag}" ${result})
        else()
            # Linked with it too: MinGW's stack protector needs its library.
            set(CMAKE_REQUIRED_LINK_OPTIONS "${flag}")
            check_compiler_flag(CXX "${flag}" ${result})
            unset(CMAKE_REQUIRED_LINK_OPTIONS)
        endif()
        if(${result})
            list(APPEND kept "${flag}")
        else()
            message(STATUS "Hardening: ${flag} is not supported here, left out")
        endif()
    endforeach()
    set(${out} "${kept}" PARENT_SCOPE)
endfunction()

set(GRADE_AVERAGE_HARDENING_COMPILE_OPTIONS)
set(GRADE_AVERAGE_HARDENING_LINK_OPTIONS)
set(GRADE_AVERAGE_STATIC_LINK_OPTIONS)
if(GRADE_AVERAGE_STATIC AND NOT MSVC AND NOT APPLE)
    set(GRADE_AVERAGE_STATIC_LINK_OPTIONS -static)
endif()

if(GRADE_AVERAGE_HARDEN AND NOT MSVC)
    set(compile_flags -fstack-protector-strong -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
        list(APPEND compile_flags -fcf-protection)
    endif()
    grade_average_keep_supported(COMPILE GRADE_AVERAGE_HARDENING_COMPILE_OPTIONS ${compile_flags})
    # The driver links what they need (libssp on MinGW) when it sees them.
    set(GRADE_AVERAGE_HARDENING_LINK_OPTIONS ${GRADE_AVERAGE_HARDENING_COMPILE_OPTIONS})
    # Fortified calls need optimisation, and a sanitizer checks more than
    # they do (and does not mix with them).
    if(NOT GRADE_AVERAGE_SANITIZE)
        list(APPEND GRADE_AVERAGE_HARDENING_COMPILE_OPTIONS
            "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()

    if(NOT WIN32 AND NOT APPLE)
        grade_average_keep_supported(LINK elf_flags
            "LINKER:-z,relro" "LINKER:-z,now" "LINKER:-z,noexecstack")
        list(APPEND GRADE_AVERAGE_HARDENING_LINK_OPTIONS ${elf_flags})
        # Position-independent, so that the program's code is not at the
        # same address on every run: -static-pie for the static program.
        check_pie_supported(LANGUAGES CXX)
        if(GRADE_AVERAGE_STATIC)
            set(CMAKE_REQUIRED_FLAGS -fPIE)
            check_linker_flag(CXX -static-pie GRADE_AVERAGE_HAVE_STATIC_PIE)
            unset(CMAKE_REQUIRED_FLAGS)
            if(GRADE_AVERAGE_HAVE_STATIC_PIE)
                set(GRADE_AVERAGE_STATIC_LINK_OPTIONS -static-pie)
            else()
                message(STATUS "Hardening: no -static-pie here, the static program is not PIE")
            endif()
        endif()
    endif()
elseif(GRADE_AVERAGE_HARDEN AND MSVC)
    # /GS, /DYNAMICBASE, /NXCOMPAT and /HIGHENTROPYVA are MSVC's defaults.
    list(APPEND GRADE_AVERAGE_HARDENING_COMPILE_OPTIONS /guard:cf)
    list(APPEND GRADE_AVERAGE_HARDENING_LINK_OPTIONS /guard:cf)
endif()

# The Windows linker writes the time of the link into the .exe's header:
# left out, so that the same commit gives the same .exe.
set(GRADE_AVERAGE_REPRODUCIBLE_LINK_OPTIONS)
if(MINGW)
    check_linker_flag(CXX "LINKER:--no-insert-timestamp" GRADE_AVERAGE_HAVE_NO_TIMESTAMP)
    if(GRADE_AVERAGE_HAVE_NO_TIMESTAMP)
        set(GRADE_AVERAGE_REPRODUCIBLE_LINK_OPTIONS "LINKER:--no-insert-timestamp")
    endif()
endif()

# The Windows program is optimised for size, and its static link keeps
# only the sections it uses: most of it is libstdc++, which -O3 makes no
# faster for three prompts, and the two take 22 KB off the .exe.
set(GRADE_AVERAGE_SIZE_COMPILE_OPTIONS)
if(MINGW)
    set(GRADE_AVERAGE_SIZE_COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-Os>")
    if(GRADE_AVERAGE_STATIC)
        check_linker_flag(CXX "LINKER:--fatal-warnings;LINKER:--gc-sections" GRADE_AVERAGE_HAVE_GC_SECTIONS)
        if(GRADE_AVERAGE_HAVE_GC_SECTIONS)
            list(APPEND GRADE_AVERAGE_STATIC_LINK_OPTIONS "LINKER:--gc-sections")
        endif()
    endif()
endif()

# A static program carries only the library code it uses (--gc-sections),
# and a static-pie one relocates itself at start from a packed table
# (DT_RELR) instead of one entry per address, which makes the program
# smaller and its start a little cheaper.
# GNU ld takes any -z value with no more than a warning, so the check makes
# warnings fatal, and it runs the result (under the cross build's emulator,
# if there is one), for the start-up code of an older C library cannot read
# the packed table.
if(GRADE_AVERAGE_STATIC AND NOT MSVC AND NOT APPLE AND NOT WIN32
        AND CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # A cross build with nothing to run the target's programs: what needs a
    # run is not tried (try_run without an emulator ends CMake 3.25), and the
    # setting that is safe without one is chosen.
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${GRADE_AVERAGE_STATIC_LINK_OPTIONS} "LINKER:--fatal-warnings")
    check_linker_flag(CXX "LINKER:--gc-sections" GRADE_AVERAGE_HAVE_GC_SECTIONS)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(GRADE_AVERAGE_HAVE_GC_SECTIONS)
        list(APPEND GRADE_AVERAGE_STATIC_LINK_OPTIONS "LINKER:--gc-sections")
    endif()
    message(STATUS "Size: cross build without an emulator (CMAKE_CROSSCOMPILING_EMULATOR): "
        "packed relocations (DT_RELR) need a test program run, so they are left out; "
        "--gc-sections is checked by linking only")
elseif(GRADE_AVERAGE_STATIC AND NOT MSVC AND NOT APPLE AND NOT WIN32)
    include(CheckCXXSourceRuns)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${GRADE_AVERAGE_STATIC_LINK_OPTIONS} "LINKER:--fatal-warnings"
        "LINKER:--gc-sections" "LINKER:-z,pack-relative-relocs")
    check_cxx_source_runs([[
        #include <cstdio>
        int main() { return std::puts("relocated") >= 0 ? 0 : 1; }
        ]] GRADE_AVERAGE_HAVE_PACKED_RELOCATIONS)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${GRADE_AVERAGE_STATIC_LINK_OPTIONS} "LINKER:--fatal-warnings"
        "LINKER:--gc-sections")
    check_cxx_source_runs("int main() { return 0; }" GRADE_AVERAGE_HAVE_GC_SECTIONS)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(GRADE_AVERAGE_HAVE_PACKED_RELOCATIONS)
        list(APPEND GRADE_AVERAGE_STATIC_LINK_OPTIONS "LINKER:--gc-sections"
            "LINKER:-z,pack-relative-relocs")
    elseif(GRADE_AVERAGE_HAVE_GC_SECTIONS)
        list(APPEND GRADE_AVERAGE_STATIC_LINK_OPTIONS "LINKER:--gc-sections")
        message(STATUS "Size: no packed relocations (DT_RELR) here")
    else()
        message(STATUS "Size: the linker keeps unused sections here")
    endif()
endif()
