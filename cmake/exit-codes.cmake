# Reads cmake/installer-exit-codes.txt: grade_average_read_exit_codes()
# sets, in the caller's scope, GRADE_AVERAGE_EXIT_CODES (the codes, in the
# table's order) and, for each code, GRADE_AVERAGE_EXIT_<code>_NAME,
# _RESPONSE and _MEANING.  Included by the configure step and by the
# scripts that cmake -P runs.

set(GRADE_AVERAGE_EXIT_CODES_TABLE "${CMAKE_CURRENT_LIST_DIR}/installer-exit-codes.txt")

function(grade_average_read_exit_codes)
    file(STRINGS "${GRADE_AVERAGE_EXIT_CODES_TABLE}" rows REGEX "^[0-9]")
    set(codes)
    foreach(row IN LISTS rows)
        if(NOT row MATCHES "^([0-9]+)[ \t]+([A-Z_]+)[ \t]+([A-Za-z]+)[ \t]+(.+)$")
            message(FATAL_ERROR "${GRADE_AVERAGE_EXIT_CODES_TABLE}: not a row of "
                "CODE NAME RESPONSE MEANING: ${row}")
        endif()
        list(APPEND codes ${CMAKE_MATCH_1})
        set(GRADE_AVERAGE_EXIT_${CMAKE_MATCH_1}_NAME "${CMAKE_MATCH_2}" PARENT_SCOPE)
        set(GRADE_AVERAGE_EXIT_${CMAKE_MATCH_1}_RESPONSE "${CMAKE_MATCH_3}" PARENT_SCOPE)
        set(GRADE_AVERAGE_EXIT_${CMAKE_MATCH_1}_MEANING "${CMAKE_MATCH_4}" PARENT_SCOPE)
    endforeach()
    if(NOT codes)
        message(FATAL_ERROR "${GRADE_AVERAGE_EXIT_CODES_TABLE} holds no exit code")
    endif()
    set(GRADE_AVERAGE_EXIT_CODES "${codes}" PARENT_SCOPE)
endfunction()
