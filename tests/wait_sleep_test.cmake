# The wait sleeps in ppoll, or in select where the build has no ppoll
# (GRADE_AVERAGE_HAVE_PPOLL off, as on macOS, whose poll cannot watch a
# terminal): the program's dynamic imports tell which of ppoll, poll and
# select, whatever generator built it.
# Run as: cmake -DREADELF=... -DFILE=... -DEXPECTED=ppoll|select -P wait_sleep_test.cmake

execute_process(COMMAND "${READELF}" --dyn-syms --wide "${FILE}"
    OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} could not read ${FILE}: ${errors}")
endif()
set(imported)
foreach(call ppoll poll select)
    if(symbols MATCHES " UND ${call}(@|\n)")
        list(APPEND imported ${call})
    endif()
endforeach()
if(NOT imported STREQUAL EXPECTED)
    message(FATAL_ERROR "the program imports [${imported}] of ppoll, poll and select, not ${EXPECTED} alone")
endif()
message("the program sleeps in ${EXPECTED}")
