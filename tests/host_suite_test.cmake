# This build's program against the cases of the host's end-to-end suite
# (the test preset's) that FILTER names, from a folder that holds only the
# program: a cross build's through the toolchain's emulator, a native
# build's (on another C++ library, say) as it is.  Fails unless every case
# of the filter ran and passed: a filter that matches nothing does not
# pass.  Under Wine, the prefix and server are the test's environment's.
# Run as: cmake -DSUITE=... -DPROGRAM=... ["-DEMULATOR=qemu-aarch64;-L;..."]
#   -DFOLDER=<scratch folder> -DFILTER=Cases/Report.* [-DPART=1 -DPARTS=4]
#   -P host_suite_test.cmake

if(NOT DEFINED PARTS)
    set(PART 1)
    set(PARTS 1)
endif()
if(NOT EXISTS "${SUITE}")
    message(FATAL_ERROR "no host suite at ${SUITE}: build it first "
        "(cmake --preset test && cmake --build --preset test)")
endif()
file(REMOVE_RECURSE "${FOLDER}/lone")
file(MAKE_DIRECTORY "${FOLDER}/lone")
file(COPY "${PROGRAM}" DESTINATION "${FOLDER}/lone")
get_filename_component(name "${PROGRAM}" NAME)

# The parts are GoogleTest's shards, which ctest runs side by side: each
# runs every PARTS-th case of the filter.  The listing, which shards leave
# whole, gives the number of cases each part must pass.
execute_process(COMMAND "${SUITE}" --gtest_list_tests "--gtest_filter=${FILTER}"
    OUTPUT_VARIABLE listed RESULT_VARIABLE status)
string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listed}")
list(LENGTH cases matching)
if(NOT status EQUAL 0 OR matching EQUAL 0)
    message(FATAL_ERROR "no case of the suite matches ${FILTER} (status ${status})")
endif()
# Cases 0, PARTS, 2 PARTS... are the first part's.
math(EXPR expected "(${matching} - ${PART} + ${PARTS}) / ${PARTS}")
if(expected EQUAL 0)
    message("${FILTER} has fewer cases than ${PARTS}: part ${PART} has none")
    return()
endif()
math(EXPR shard "${PART} - 1")
set(ENV{GTEST_TOTAL_SHARDS} "${PARTS}")
set(ENV{GTEST_SHARD_INDEX} "${shard}")

list(JOIN EMULATOR " " wrapper)
set(how "")
if(wrapper)
    set(how " through ${wrapper}")
endif()
set(ENV{GRADE_AVERAGE_PROGRAM} "${FOLDER}/lone/${name}")
set(ENV{GRADE_AVERAGE_WRAPPER} "${wrapper}")
execute_process(COMMAND "${SUITE}" "--gtest_filter=${FILTER}" --gtest_brief=1
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status TIMEOUT 1200)
message("${out}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the suite against ${name}${how}: status ${status}")
endif()
if(NOT out MATCHES "\\[  PASSED  \\] ${expected} tests?\\.")
    message(FATAL_ERROR "not all ${expected} cases of ${FILTER}, part ${PART} of ${PARTS}, ran and passed")
endif()
message("all ${expected} cases of ${FILTER}, part ${PART} of ${PARTS}, passed against ${name}${how}")
