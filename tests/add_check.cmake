# One way to register a check: grade_average_add_check() says, from the
# check's name, what it needs, whether this build runs it, leaves it out,
# or (in CI) stops, and sets every property of its test.  Where a check
# runs is said once, by the guard around it, one of the kinds of build
# that this file sets:
#
#   every_build    every build with tests (GRADE_AVERAGE_TESTS)
#   native_build   the builds that run the end-to-end suite themselves: not
#                  cross, not Windows, not GRADE_AVERAGE_END_TO_END_TESTS
#                  OFF (memcheck builds too)
#   without_suite  the others: Windows, cross, libc++ and poll-fallback
#                  builds, which run a native build's suite against their
#                  program
#   fuzz_build     the fuzzing build (GRADE_AVERAGE_FUZZ)
#   web_build      the WebAssembly build (emscripten), its program under
#                  node and its page in a browser
#
#   if(native_build)
#       grade_average_add_check(NAME name COMMAND command...
#           [RUNS_PROGRAMS] [WINE]
#           [NEEDS program...] [FOUND variable...]
#           [LABELS label...] [LOCKS lock...] [ENVIRONMENT NAME=value...]
#           [FIXTURES_SETUP name...] [FIXTURES_REQUIRED name...] [FIXTURES_CLEANUP name...]
#           [DEPENDS test...] [TIMEOUT seconds]
#           [PASS_REGULAR_EXPRESSION re] [FAIL_REGULAR_EXPRESSION re])
#   endif()
#
# RUNS_PROGRAMS: it runs a program of this build, so a cross build needs an
#   emulator for it (CMAKE_CROSSCOMPILING_EMULATOR).
# WINE: it runs a Windows program, in the build's shared Wine prefix (the
#   fixture wine_prefix).  Every test of a Windows build gets Wine's
#   environment (tests/CMakeLists.txt, "Wine").
# NEEDS: programs found on PATH (find_program; GRADE_AVERAGE_TOOL_<NAME> in
#   the cache); in COMMAND, @name@ stands for the program's path.  FOUND:
#   variables that name tools found elsewhere (the toolchain's readelf, say)
#   or a choice of tools (any terminal), which must be true.
# A check whose tool is missing is left out, with a message that names the
# tool; with GRADE_AVERAGE_REQUIRE_EVERY_CHECK (on where CI is set, as CI
# services set it) the configure step stops instead.
#
# grade_average_fields(row name...) splits a row of a table of cases,
# "a|b|c", into the variables named, the last of which takes the rest.

option(GRADE_AVERAGE_REQUIRE_EVERY_CHECK
    "Stop the configure step when a tool a check needs is missing (always where CI is set)" OFF)
# CI in the environment turns it on at every configure, whatever the cache
# says: a build tree first configured by hand is held to it in CI too.
set(grade_average_every_check_required ${GRADE_AVERAGE_REQUIRE_EVERY_CHECK})
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" MATCHES "^(|0|false|FALSE|no)$")
    set(grade_average_every_check_required ON)
endif()

function(grade_average_check_left_out tool what)
    if(grade_average_every_check_required)
        message(FATAL_ERROR "${tool} not found: ${what} cannot run, and every check must "
            "(GRADE_AVERAGE_REQUIRE_EVERY_CHECK, on in CI)")
    endif()
    message(STATUS "${tool} not found: ${what} is left out")
endfunction()

# Which builds are which, once.
set(every_build ${GRADE_AVERAGE_TESTS})
set(native_build OFF)
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND GRADE_AVERAGE_END_TO_END_TESTS
        AND (GRADE_AVERAGE_TESTS OR GRADE_AVERAGE_MEMCHECK))
    set(native_build ON)
endif()
set(without_suite OFF)
if(GRADE_AVERAGE_TESTS AND (WIN32 OR CMAKE_CROSSCOMPILING OR NOT GRADE_AVERAGE_END_TO_END_TESTS))
    set(without_suite ON)
endif()
set(fuzz_build ${GRADE_AVERAGE_FUZZ})
set(web_build OFF)
if(GRADE_AVERAGE_TESTS AND EMSCRIPTEN)
    set(web_build ON)
endif()
set(grade_average_wine OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR AND GRADE_AVERAGE_TESTS)
    set(grade_average_wine ON)
endif()

function(grade_average_fields row)
    string(REPLACE "|" ";" fields "${row}")
    list(POP_BACK ARGN last)
    foreach(name IN LISTS ARGN)
        list(POP_FRONT fields value)
        set(${name} "${value}" PARENT_SCOPE)
    endforeach()
    # The last takes the rest of the row, its fields still split by |.
    list(JOIN fields "|" rest)
    set(${last} "${rest}" PARENT_SCOPE)
endfunction()

function(grade_average_add_check)
    cmake_parse_arguments(PARSE_ARGV 0 check "RUNS_PROGRAMS;WINE"
        "NAME;TIMEOUT;PASS_REGULAR_EXPRESSION;FAIL_REGULAR_EXPRESSION"
        "COMMAND;NEEDS;FOUND;LABELS;LOCKS;ENVIRONMENT;FIXTURES_SETUP;FIXTURES_REQUIRED;FIXTURES_CLEANUP;DEPENDS")
    if(NOT check_NAME OR NOT check_COMMAND OR check_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "grade_average_add_check(${check_NAME}): a NAME and a COMMAND, "
            "and nothing else than its keywords: ${check_UNPARSED_ARGUMENTS}")
    endif()
    # A cross build without an emulator says once what it leaves out.
    if(check_RUNS_PROGRAMS AND CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
        return()
    endif()

    # Quoted, the command keeps an argument that holds a semicolon whole.
    set(command "${check_COMMAND}")
    foreach(tool IN LISTS check_NEEDS)
        string(TOUPPER "GRADE_AVERAGE_TOOL_${tool}" variable)
        string(REPLACE "-" "_" variable "${variable}")
        find_program(${variable} ${tool})
        if(NOT ${variable})
            grade_average_check_left_out(${tool} "the check ${check_NAME}")
            return()
        endif()
        string(REPLACE "@${tool}@" "${${variable}}" command "${command}")
    endforeach()
    foreach(variable IN LISTS check_FOUND)
        if(NOT ${variable})
            grade_average_check_left_out(${variable} "the check ${check_NAME}")
            return()
        endif()
    endforeach()

    add_test(NAME ${check_NAME} COMMAND ${command})
    # Each property as one value, quoted, so that a value that is a list
    # (or holds an escaped semicolon, as WINEDLLOVERRIDES does) stays whole.
    foreach(property IN ITEMS LABELS TIMEOUT PASS_REGULAR_EXPRESSION FAIL_REGULAR_EXPRESSION
            FIXTURES_SETUP FIXTURES_CLEANUP DEPENDS)
        if(DEFINED check_${property})
            set_property(TEST ${check_NAME} PROPERTY ${property} "${check_${property}}")
        endif()
    endforeach()
    if(check_LOCKS)
        set_property(TEST ${check_NAME} PROPERTY RESOURCE_LOCK "${check_LOCKS}")
    endif()
    set(required "${check_FIXTURES_REQUIRED}")
    set(environment "${check_ENVIRONMENT}")
    if(grade_average_wine)
        if(check_WINE)
            list(APPEND required wine_prefix)
        endif()
        list(APPEND environment "${GRADE_AVERAGE_WINE_ENVIRONMENT}")
    endif()
    if(required)
        set_property(TEST ${check_NAME} PROPERTY FIXTURES_REQUIRED "${required}")
    endif()
    if(environment)
        set_property(TEST ${check_NAME} PROPERTY ENVIRONMENT "${environment}")
    endif()
endfunction()
