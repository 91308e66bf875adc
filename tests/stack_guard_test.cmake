# The Windows program's stack protector, through tests/stack_guard_probe.cpp
# under Wine: the guard differs from run to run and has its zero byte; a
# buffer filled within its size returns, and one overrun ends the program
# abnormally, with the protector's message, before the overrun function
# returns.
# Run as: cmake -DEMULATOR=wine -DPROBE=stack_guard_probe.exe -P stack_guard_test.cmake

function(run_probe)
    execute_process(COMMAND ${EMULATOR} "${PROBE}" ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
    set(status "${status}" PARENT_SCOPE)
endfunction()

set(guards)
foreach(run 1 2)
    run_probe(guard)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^guard ([0-9a-f]+)")
        message(FATAL_ERROR "the probe did not print its guard (status ${status}): ${out}${err}")
    endif()
    list(APPEND guards "${CMAKE_MATCH_1}")
endforeach()
list(GET guards 0 first)
list(GET guards 1 second)
if(first STREQUAL second)
    message(FATAL_ERROR "two runs had the same guard, ${first}: it is not seeded afresh")
endif()
foreach(guard IN LISTS guards)
    if(NOT guard MATCHES "00$" OR guard MATCHES "^0+$")
        message(FATAL_ERROR "the guard ${guard} is zero, or its lowest byte is not")
    endif()
endforeach()
message("two runs, two guards: ${first} and ${second}")

run_probe(fill 16)
if(NOT status EQUAL 0 OR NOT out MATCHES "filled, and returned: x")
    message(FATAL_ERROR "a buffer filled within its size did not return (status ${status}): ${out}${err}")
endif()

run_probe(fill 64)
if(status EQUAL 0 OR out MATCHES "returned")
    message(FATAL_ERROR "a buffer overrun by 48 bytes returned (status ${status}): ${out}")
endif()
if(NOT err MATCHES "stack smashing detected")
    message(FATAL_ERROR "the overrun ended the program (status ${status}), but not by the protector: ${err}")
endif()
message("an overrun ended the program with status ${status}, by the protector")
