# On 32-bit x86 the build picks SSE2 float arithmetic itself, but flags of
# the user's own that choose the x87 are left alone: configured with
# -mfpmath=387, the build must stop at the float guard.
# Run as: cmake -DSOURCE=... -DBINARY=... -DCOMPILER=... [-DTOOLCHAIN=...]
#               -P forced_x87_test.cmake

set(toolchain)
if(TOOLCHAIN)
    set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
file(REMOVE_RECURSE "${BINARY}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" ${toolchain}
        "-DCMAKE_CXX_COMPILER=${COMPILER}" -DCMAKE_CXX_FLAGS=-mfpmath=387
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed (status ${status}):\n${log}")
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" --target grade_dialogue
    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(status EQUAL 0 OR NOT log MATCHES "#error.*no x87 excess precision")
    message(FATAL_ERROR "the build with -mfpmath=387 did not stop at the float guard "
        "(status ${status}):\n${log}")
endif()
