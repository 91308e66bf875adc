# A cross build configured with nothing to run the target's programs, as
# distributions configure one (no toolchain file) or with the project's
# toolchain file told to use no emulator: it must configure and build, say
# what it left unchecked, and give a program that passes the case table
# (run here through the emulator this build has).
# Run as: cmake -DSOURCE=... -DDIR=... "-DOPTIONS=-Dthis|-Dthat" -DSUITE=...
#   "-DEMULATOR=..." -P no_emulator_build_test.cmake

string(REPLACE "|" ";" OPTIONS "${OPTIONS}")
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${DIR}/build"
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON ${OPTIONS}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure (${OPTIONS}): status ${status}\n${log}")
endif()
if(NOT log MATCHES "Size: cross build without an emulator")
    message(FATAL_ERROR "configured without an emulator, it says nothing of what it left "
        "unchecked:\n${log}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${DIR}/build" --target grade-average
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "build: status ${status}\n${log}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DSUITE=${SUITE} -DPROGRAM=${DIR}/build/grade-average
        "-DEMULATOR=${EMULATOR}" -DFOLDER=${DIR}/suite "-DFILTER=Cases/Report.*"
        -P "${CMAKE_CURRENT_LIST_DIR}/host_suite_test.cmake"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the program built without an emulator fails the case table")
endif()
