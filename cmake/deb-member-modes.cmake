# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack writes the three members of a .deb with the modes the umask gave
# their files, so the same commit would give another .deb under another
# umask.  The .deb is written again with ar in its deterministic mode: the
# same members in the same order, mode 0644, owner 0 and time 0.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(members "${package}.members")
    file(REMOVE_RECURSE "${members}")
    file(MAKE_DIRECTORY "${members}")
    execute_process(COMMAND "${CPACK_GRADE_AVERAGE_AR}" t "${package}"
        OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" names "${names}")
    execute_process(COMMAND "${CPACK_GRADE_AVERAGE_AR}" x "${package}"
        WORKING_DIRECTORY "${members}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${package}")
    execute_process(COMMAND "${CPACK_GRADE_AVERAGE_AR}" qcD "${package}" ${names}
        WORKING_DIRECTORY "${members}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${members}")
endforeach()
