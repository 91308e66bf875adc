# Renders the man page with every groff warning on; any warning fails.
# Run as: cmake -DGROFF=... -DPAGE=... -P man_page_test.cmake

execute_process(COMMAND "${GROFF}" -ww -man -z "${PAGE}"
    ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff (status ${status}):\n${warnings}")
endif()
