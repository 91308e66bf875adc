# Installs the build into a fresh prefix, runs the installed program with
# piped input, and uninstalls it again.  Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P install_test.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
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
set(expected "Enter grade 1: Enter grade 2: Enter grade 3: The average grade is: 84.00 B\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed program: status ${status}\nout: [${out}]\nerr: [${err}]")
endif()

# Uninstalled, nothing of it is left but the folders it shares.
file(REMOVE "${PREFIX}/input")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target uninstall
    RESULT_VARIABLE status OUTPUT_QUIET)
file(GLOB_RECURSE left RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT status EQUAL 0 OR left OR EXISTS "${PREFIX}/share/doc/grade-average")
    message(FATAL_ERROR "uninstall (status ${status}) left: ${left}")
endif()
