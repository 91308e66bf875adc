# Makes the build's packages afresh, so that the checks that follow never
# see one left from an earlier build.
# Run as: cmake -DBUILD_DIR=... [-DCONFIG=Release] -P make_packages.cmake
# CONFIG is the configuration the tests run (ctest -C), which a generator
# for several (Visual Studio) would otherwise take to be Debug.

file(REMOVE_RECURSE "${BUILD_DIR}/packages")
set(config)
if(CONFIG)
    set(config --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" ${config} --target package
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "making the packages failed: ${status}")
endif()
