# Renders the man page with every groff warning on; any warning fails, and
# so does a page that names another version than the project's.
# Run as: cmake -DGROFF=... -DPAGE=... -DVERSION=... -P man_page_test.cmake

execute_process(COMMAND "${GROFF}" -ww -man -z "${PAGE}"
    ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff (status ${status}):\n${warnings}")
endif()

file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"grade-average ${VERSION}\"")
    message(FATAL_ERROR "the page's title line names another version than ${VERSION}: ${title}")
endif()
