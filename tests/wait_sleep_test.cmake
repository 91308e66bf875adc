# The wait sleeps in ppoll, or in poll where the build has no ppoll
# (GRADE_AVERAGE_HAVE_PPOLL off, as on macOS): the program's dynamic
# imports tell which, whatever generator built it.
# Run as: cmake -DREADELF=... -DFILE=... -DEXPECTED=ppoll|poll -P wait_sleep_test.cmake

execute_process(COMMAND "${READELF}" --dyn-syms --wide "${FILE}"
    OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} could not read ${FILE}: ${errors}")
endif()
set(imported)
foreach(call ppoll poll)
    if(symbols MATCHES " UND ${call}(@|\n)")
        list(APPEND imported ${call})
    endif()
endforeach()
if(NOT imported STREQUAL EXPECTED)
    message(FATAL_ERROR "the program imports [${imported}] of ppoll and poll, not ${EXPECTED} alone")
endif()
message("the program sleeps in ${EXPECTED}")
