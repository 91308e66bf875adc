# The Wine prefix that a Windows build's tests share, with its wineserver
# kept running from the first test to the last, so that each program
# starts in a fraction of a second; the tests' environment names the
# prefix, and the temporary folder where the server keeps its socket.
# Run as: cmake -DACTION=make|end -P wine_prefix.cmake
#
# A prefix is marked once it is whole.  One without the mark was left
# half-made (a run stopped, or Wine failed, while it was made: seen once
# as "could not load kernel32.dll, status c0000135" at every later run),
# and is made again from nothing; where making it fails, it is tried once
# more from nothing, and then Wine's own words are shown.

if(NOT DEFINED ENV{WINEPREFIX} OR NOT DEFINED ENV{TMPDIR})
    message(FATAL_ERROR "WINEPREFIX and TMPDIR must name this build's folders")
endif()
set(prefix "$ENV{WINEPREFIX}")
set(whole "${prefix}/made-whole-for-the-tests")
set(log "${prefix}.log")
if(ACTION STREQUAL "make")
    foreach(attempt RANGE 1 2)
        if(NOT EXISTS "${whole}" AND EXISTS "${prefix}")
            message("the Wine prefix ${prefix} is not whole: made again from nothing")
            execute_process(COMMAND wineserver -k TIMEOUT 60 OUTPUT_QUIET ERROR_QUIET)
            execute_process(COMMAND wineserver -w TIMEOUT 60 OUTPUT_QUIET ERROR_QUIET)
            file(REMOVE_RECURSE "${prefix}")
        endif()
        file(MAKE_DIRECTORY "${prefix}" "$ENV{TMPDIR}")
        # Started through a shell, with nothing of theirs on this script's
        # pipes (their words go to a file): the server and the prefix's
        # services outlive the command.
        execute_process(COMMAND sh -c "wineserver -p && wine cmd /c exit"
            INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}"
            RESULT_VARIABLE status TIMEOUT 300)
        if(status EQUAL 0)
            file(TOUCH "${whole}")
            file(REMOVE "${log}")
            message("the Wine prefix ${prefix}, its server running")
            return()
        endif()
        file(READ "${log}" said)
        message("the Wine prefix ${prefix} could not be made (attempt ${attempt}): ${status}; "
            "Wine said:\n${said}")
        file(REMOVE "${whole}")
    endforeach()
    message(FATAL_ERROR "the Wine prefix ${prefix} could not be made twice from nothing: "
        "Wine's words are above")
elseif(ACTION STREQUAL "end")
    # Every program of the prefix ends with its server.
    execute_process(COMMAND wineserver -k TIMEOUT 60 ERROR_QUIET)
    execute_process(COMMAND wineserver -w TIMEOUT 60)
    message("the Wine prefix's server has ended")
else()
    message(FATAL_ERROR "ACTION is make or end, not ${ACTION}")
endif()
