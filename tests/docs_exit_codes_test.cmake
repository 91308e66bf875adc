# The READMEs list every exit code of the Windows installer with its
# meaning, as its table (cmake/installer-exit-codes.txt) has them: README.md
# as a table row ("| 2 | meaning |"), the Windows README as an indented
# line ("    2  meaning").
# Run as: cmake -DSOURCE=... -P docs_exit_codes_test.cmake

include("${SOURCE}/cmake/exit-codes.cmake")
grade_average_read_exit_codes()
file(READ "${SOURCE}/README.md" readme)
file(READ "${SOURCE}/docs/README-Windows.txt" windows_readme)
set(wrong)
foreach(code IN LISTS GRADE_AVERAGE_EXIT_CODES)
    set(meaning "${GRADE_AVERAGE_EXIT_${code}_MEANING}")
    string(FIND "${readme}" "| ${code} | ${meaning} |" at)
    if(at LESS 0)
        list(APPEND wrong "README.md has no row \"| ${code} | ${meaning} |\"")
    endif()
    string(FIND "${windows_readme}" "\n    ${code}  ${meaning}\n" at)
    if(at LESS 0)
        list(APPEND wrong "docs/README-Windows.txt has no line \"    ${code}  ${meaning}\"")
    endif()
endforeach()
if(wrong)
    list(JOIN wrong "\n" wrong)
    message(FATAL_ERROR "${wrong}")
endif()
message("both READMEs list the ${count} exit codes with their meanings")
