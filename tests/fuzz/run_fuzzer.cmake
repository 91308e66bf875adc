# Fuzzes one target for a set time, from the seed corpora, and fails unless
# it ran inputs and found nothing.  An input that breaks it is written to
# CRASHES.
# Run as: cmake -DFUZZER=... -DSECONDS=... -DCORPUS=... -DCRASHES=...
#               -DSEEDS=<dir;dir> -P run_fuzzer.cmake

file(MAKE_DIRECTORY "${CORPUS}" "${CRASHES}")
execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -max_len=4096 -timeout=10
        -print_final_stats=1 -artifact_prefix=${CRASHES}/ "${CORPUS}" ${SEEDS}
    RESULT_VARIABLE status ERROR_VARIABLE log OUTPUT_QUIET)
string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" units "${log}")
set(units "${CMAKE_MATCH_1}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (status ${status}):\n${log}")
endif()
if(NOT units OR units EQUAL 0)
    message(FATAL_ERROR "${FUZZER} ran no input:\n${log}")
endif()
message(STATUS "${FUZZER}: ${units} inputs in ${SECONDS} s, nothing found")
