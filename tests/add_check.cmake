# One way to register a check: grade_average_add_check() says, from the
# check's name, what it needs and where it runs, whether this build runs it,
# leaves it out, or (in CI) stops, and sets every property of its test.
#
# Where a check runs is said once, by the section it is registered in:
#
#   grade_average_builds_checks(every|native|without_suite|fuzz|web result)
#   if(result ...)
#       grade_average_add_check(...)
#   endif()
#
# opens a section for that kind of build and sets `result` where this build
# is one; every check registered until the next section is that kind's.  A
# registration outside a section, or one that a guard lets through in a
# build that is not of its section's kind, stops the configure step: the
# guard and the section cannot disagree unseen.
#
#   grade_average_add_check(NAME name COMMAND command...
#       [RUNS_PROGRAMS] [WINE]
#       [NEEDS program...] [FOUND variable...]
#       [LABELS label...] [LOCKS lock...] [ENVIRONMENT NAME=value...]
#       [FIXTURES_SETUP name...] [FIXTURES_REQUIRED name...] [FIXTURES_CLEANUP name...]
#       [DEPENDS test...] [TIMEOUT seconds]
#       [PASS_REGULAR_EXPRESSION re] [FAIL_REGULAR_EXPRESSION re])
#
# The kinds of build:
#   every          every build with tests (GRADE_AVERAGE_TESTS)
#   native         the builds that run the end-to-end suite themselves: not
#                  cross, not Windows, not GRADE_AVERAGE_END_TO_END_TESTS
#                  OFF (memcheck builds too)
#   without_suite  the others: Windows, cross, libc++ and poll-fallback
#                  builds, which run a native build's suite against their
#                  program
#   fuzz           the fuzzing build (GRADE_AVERAGE_FUZZ)
#   web            the WebAssembly build (emscripten), its program under
#                  node and its page in a browser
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
set(grade_average_builds)
if(GRADE_AVERAGE_TESTS)
    list(APPEND grade_average_builds every)
endif()
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND GRADE_AVERAGE_END_TO_END_TESTS
        AND (GRADE_AVERAGE_TESTS OR GRADE_AVERAGE_MEMCHECK))
    list(APPEND grade_average_builds native)
endif()
if(GRADE_AVERAGE_TESTS AND (WIN32 OR CMAKE_CROSSCOMPILING OR NOT GRADE_AVERAGE_END_TO_END_TESTS))
    list(APPEND grade_average_builds without_suite)
endif()
if(GRADE_AVERAGE_FUZZ)
    list(APPEND grade_average_builds fuzz)
endif()
if(GRADE_AVERAGE_TESTS AND EMSCRIPTEN)
    list(APPEND grade_average_builds web)
endif()
set(grade_average_wine OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR AND GRADE_AVERAGE_TESTS)
    set(grade_average_wine ON)
endif()

# Opens the section of checks for builds of that kind; `result` is true
# where this build is one (the section's guard).
function(grade_average_builds_checks kind result)
    if(NOT kind MATCHES "^(every|native|without_suite|fuzz|web)$")
        message(FATAL_ERROR "grade_average_builds_checks(${kind}): a section is for every, "
            "native, without_suite, fuzz or web builds")
    endif()
    set(grade_average_section ${kind} PARENT_SCOPE)
    set(${result} OFF PARENT_SCOPE)
    if(kind IN_LIST grade_average_builds)
        set(${result} ON PARENT_SCOPE)
    endif()
endfunction()

function(grade_average_add_check)
    cmake_parse_arguments(PARSE_ARGV 0 check "RUNS_PROGRAMS;WINE"
        "NAME;BUILDS;TIMEOUT;PASS_REGULAR_EXPRESSION;FAIL_REGULAR_EXPRESSION"
        "COMMAND;NEEDS;FOUND;LABELS;LOCKS;ENVIRONMENT;FIXTURES_SETUP;FIXTURES_REQUIRED;FIXTURES_CLEANUP;DEPENDS")
    if(NOT check_NAME OR NOT check_COMMAND OR check_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "grade_average_add_check(${check_NAME}): a NAME and a COMMAND, "
            "and nothing else than its keywords: ${check_UNPARSED_ARGUMENTS}")
    endif()
    # BUILDS is parsed only to be refused: inside COMMAND it would pass as
    # two more words of the command.
    if(DEFINED check_BUILDS)
        message(FATAL_ERROR "grade_average_add_check(${check_NAME}): BUILDS ${check_BUILDS} "
            "says again what its section says; the section alone says where a check runs")
    endif()
    if(NOT grade_average_section)
        message(FATAL_ERROR "grade_average_add_check(${check_NAME}) is in no section: open one "
            "first with grade_average_builds_checks(), which says where its checks run")
    endif()
    if(NOT grade_average_section IN_LIST grade_average_builds)
        message(FATAL_ERROR "grade_average_add_check(${check_NAME}) is in the section for "
            "${grade_average_section} builds, and this build is not one "
            "(${grade_average_builds}): the guard around it lets it through where its "
            "section says it does not run")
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
