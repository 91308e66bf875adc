# The Wine prefix that a Windows build's tests share, with its wineserver
# kept running from the first test to the last, so that each program
# starts in a fraction of a second; the tests' environment names the
# prefix, and the temporary folder where the server keeps its socket.
# Run as: cmake -DACTION=make|end -P wine_prefix.cmake

if(NOT DEFINED ENV{WINEPREFIX} OR NOT DEFINED ENV{TMPDIR})
    message(FATAL_ERROR "WINEPREFIX and TMPDIR must name this build's folders")
endif()
if(ACTION STREQUAL "make")
    file(MAKE_DIRECTORY "$ENV{WINEPREFIX}" "$ENV{TMPDIR}")
    # Started through a shell, with nothing of theirs on this script's
    # pipes: the server and the prefix's services outlive the command.
    execute_process(COMMAND sh -c "wineserver -p && wine cmd /c exit"
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
        RESULT_VARIABLE status TIMEOUT 300)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the Wine prefix $ENV{WINEPREFIX} could not be made: ${status}")
    endif()
    message("the Wine prefix $ENV{WINEPREFIX}, its server running")
elseif(ACTION STREQUAL "end")
    # Every program of the prefix ends with its server.
    execute_process(COMMAND wineserver -k TIMEOUT 60 ERROR_QUIET)
    execute_process(COMMAND wineserver -w TIMEOUT 60)
    message("the Wine prefix's server has ended")
else()
    message(FATAL_ERROR "ACTION is make or end, not ${ACTION}")
endif()
