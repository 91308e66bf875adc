# Makes the build's packages afresh, so that the checks that follow never
# see one left from an earlier build.
# Run as: cmake -DBUILD_DIR=... -P make_packages.cmake

file(REMOVE_RECURSE "${BUILD_DIR}/packages")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target package
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "making the packages failed: ${status}")
endif()
