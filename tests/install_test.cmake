# Installs the build into a fresh prefix under the strictest umask, checks
# that every folder it made is 0755 all the same, runs the installed program
# with piped input, and uninstalls it again.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake

file(REMOVE_RECURSE "${PREFIX}")
# A folder that is there before the install, empty, as a user's may be.
file(MAKE_DIRECTORY "${PREFIX}/share/applications")
execute_process(COMMAND sh -c "umask 077 && exec \"$0\" --install \"$1\" --prefix \"$2\""
        "${CMAKE_COMMAND}" "${BUILD_DIR}" "${PREFIX}"
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
execute_process(COMMAND find "${PREFIX}" -type d ! -perm 0755
    OUTPUT_VARIABLE not_0755 RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT not_0755 STREQUAL "")
    message(FATAL_ERROR "installed under umask 077, folders not 0755:\n${not_0755}")
endif()

foreach(installed bin/grade-average share/man/man1/grade-average.1.gz share/doc/grade-average/README.md)
    if(NOT EXISTS "${PREFIX}/${installed}")
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
endforeach()

file(WRITE "${PREFIX}/input" "90 85 77\n")
execute_process(COMMAND "${PREFIX}/bin/grade-average"
    INPUT_FILE "${PREFIX}/input"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
# The dialogue, from the tests' model of the program's texts.
file(READ "${CMAKE_CURRENT_LIST_DIR}/expected_texts.h" texts)
string(REGEX MATCH "PROMPTS\\[\\] = \"([^\"]*)\"" found "${texts}")
set(expected "${CMAKE_MATCH_1}")
string(REGEX MATCH "REPORT_LINE_START\\[\\] = \"([^\"]*)\"" found "${texts}")
string(APPEND expected "${CMAKE_MATCH_1}84.00 B\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed program: status ${status}\nout: [${out}]\nerr: [${err}]")
endif()

# Uninstalled, nothing of it is left but the folders it shares.
file(REMOVE "${PREFIX}/input")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target uninstall
    RESULT_VARIABLE status OUTPUT_QUIET)
# Every folder it made goes too, where it is empty; the one that was there
# before stays.
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT status EQUAL 0 OR NOT left STREQUAL "share;share/applications")
    message(FATAL_ERROR "uninstall (status ${status}) left: ${left}, not share/applications alone")
endif()
