# A Wine prefix left half-made is made again by wine_prefix.cmake, not
# failed at every later run: a prefix made whole by Wine, then broken as a
# run stopped while it removed or made one leaves it (its registry and its
# update stamp there, its Windows folder not: Wine then cannot load
# kernel32.dll, status c0000135, exit code 53).  In a prefix and a server
# of its own, in FOLDER.
# Run as: cmake -DSCRIPT=wine_prefix.cmake -DFOLDER=... -P wine_prefix_half_made_test.cmake

file(REMOVE_RECURSE "${FOLDER}")
set(ENV{WINEPREFIX} "${FOLDER}/prefix")
set(ENV{TMPDIR} "${FOLDER}/tmp")
file(MAKE_DIRECTORY "$ENV{WINEPREFIX}" "$ENV{TMPDIR}")
execute_process(COMMAND wineboot --init INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET
    RESULT_VARIABLE status TIMEOUT 300)
execute_process(COMMAND wineserver -w TIMEOUT 60)
set(windows "$ENV{WINEPREFIX}/drive_c/windows")
if(NOT status EQUAL 0 OR NOT EXISTS "${windows}/system32/kernel32.dll")
    message(FATAL_ERROR "wineboot --init did not make a prefix to break: ${status}")
endif()
file(REMOVE_RECURSE "${windows}")
file(MAKE_DIRECTORY "${windows}/system32")
execute_process(COMMAND wine cmd /c exit INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET
    RESULT_VARIABLE status TIMEOUT 300)
execute_process(COMMAND wineserver -k TIMEOUT 60 OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND wineserver -w TIMEOUT 60)
if(status EQUAL 0)
    message(FATAL_ERROR "the broken prefix still runs a program: it tests nothing")
endif()
message("the prefix broken as a stopped run leaves one: wine cmd fails (${status})")

execute_process(COMMAND "${CMAKE_COMMAND}" -DACTION=make -P "${SCRIPT}" RESULT_VARIABLE made)
execute_process(COMMAND wine cmd /c exit INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET
    RESULT_VARIABLE runs TIMEOUT 300)
execute_process(COMMAND "${CMAKE_COMMAND}" -DACTION=end -P "${SCRIPT}")
file(REMOVE_RECURSE "${FOLDER}")
if(NOT made EQUAL 0 OR NOT runs EQUAL 0)
    message(FATAL_ERROR "the half-made prefix was not made again: ${made}, then wine cmd ${runs}")
endif()
message("the half-made prefix was made again, and runs a program")
