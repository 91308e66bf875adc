# A cross build's program against the case table of the host's end-to-end
# suite (the test preset's), through the toolchain's emulator, from a folder
# that holds only the program.  Fails unless every case of the filter ran
# and passed: a filter that matches nothing does not pass.  Under Wine, one
# wineserver serves every case, in a prefix of the build's own.
# Run as: cmake -DSUITE=... -DPROGRAM=... "-DEMULATOR=qemu-aarch64;-L;..."
#   -DFOLDER=<scratch folder> -DFILTER=Cases/Report.* -P host_suite_test.cmake

if(NOT EXISTS "${SUITE}")
    message(FATAL_ERROR "no host suite at ${SUITE}: build it first "
        "(cmake --preset test && cmake --build --preset test)")
endif()
file(REMOVE_RECURSE "${FOLDER}/lone")
file(MAKE_DIRECTORY "${FOLDER}/lone")
file(COPY "${PROGRAM}" DESTINATION "${FOLDER}/lone")
get_filename_component(name "${PROGRAM}" NAME)

list(GET EMULATOR 0 emulator)
get_filename_component(emulator_name "${emulator}" NAME)
if(emulator_name STREQUAL "wine")
    set(ENV{WINEPREFIX} "${FOLDER}/wine-prefix")
    set(ENV{WINEDEBUG} "-all")
    set(ENV{WINEDLLOVERRIDES} "winemenubuilder.exe=d;mscoree,mshtml=")
    file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
    # Started through a shell, with nothing of theirs on this script's
    # pipes: the server and the prefix's services outlive the command.
    execute_process(COMMAND sh -c "wineserver -p && wine cmd /c exit"
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null TIMEOUT 300)
endif()

execute_process(COMMAND "${SUITE}" --gtest_list_tests "--gtest_filter=${FILTER}"
    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listed}")
list(LENGTH cases expected)
if(NOT status EQUAL 0 OR expected EQUAL 0)
    message(FATAL_ERROR "no case of the suite matches ${FILTER} (status ${status})")
endif()

list(JOIN EMULATOR " " wrapper)
set(ENV{GRADE_AVERAGE_PROGRAM} "${FOLDER}/lone/${name}")
set(ENV{GRADE_AVERAGE_WRAPPER} "${wrapper}")
execute_process(COMMAND "${SUITE}" "--gtest_filter=${FILTER}" --gtest_brief=1
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status TIMEOUT 1200)
if(emulator_name STREQUAL "wine")
    execute_process(COMMAND wineserver -k ERROR_QUIET)
endif()
message("${out}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the suite against ${name} through ${wrapper}: status ${status}")
endif()
if(NOT out MATCHES "\\[  PASSED  \\] ${expected} tests?\\.")
    message(FATAL_ERROR "not all ${expected} cases of ${FILTER} ran and passed")
endif()
message("all ${expected} cases of ${FILTER} passed against ${name} through ${wrapper}")
