# Runs lintian on the .deb in PACKAGES, and fails on any error or warning.
# Run as: cmake -DLINTIAN=... -DPACKAGES=<build>/packages -P lintian_test.cmake

file(GLOB debs "${PACKAGES}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "not one .deb in ${PACKAGES}: ${debs}")
endif()
# lintian's scratch files go into a folder of the test's own, not /tmp.
set(scratch "${PACKAGES}/../lintian-scratch")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
set(ENV{TMPDIR} "${scratch}")
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --info ${debs}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
file(REMOVE_RECURSE "${scratch}")
message("${out}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lintian: status ${status}")
endif()
message("lintian on ${debs}: no error or warning")
