# Renders the man page with every groff warning on; any warning fails, and
# so does a line wider than an 80-column terminal.  (Its version is
# docs_version_test.cmake's to check.)
# Run as: cmake -DGROFF=... -DPAGE=... -P man_page_test.cmake

execute_process(COMMAND "${GROFF}" -ww -man -z "${PAGE}"
    ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff (status ${status}):\n${warnings}")
endif()

# Rendered for an 80-column terminal, as man does at MANWIDTH=80, no line
# may be wider.
execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbu -rLL=80n "${PAGE}"
    OUTPUT_VARIABLE rendered)
string(REPLACE "\n" ";" lines "${rendered}")
foreach(line IN LISTS lines)
    string(LENGTH "${line}" width)
    if(width GREATER 80)
        message(FATAL_ERROR "a line of the page is ${width} columns wide at 80:\n${line}")
    endif()
endforeach()
