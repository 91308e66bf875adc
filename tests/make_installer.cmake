# Makes a Windows installer from a copy of this source, for the installer
# tests: an older version of the program (-DVERSION=, written into the
# copy's project()), or this version for the other architecture.  The
# copy and its build go into DIR; the installer into DIR/build/packages.
# Run as: cmake -DSOURCE=... -DDIR=... -DTOOLCHAIN=... [-DVERSION=0.9.0]
#   [-DOPENSSL=openssl] -P make_installer.cmake
#
# With OPENSSL, the build is signed with a throwaway certificate that this
# makes (DIR/certificate.pem, and the PKCS#12 file beside it).

file(REMOVE_RECURSE "${DIR}")
file(COPY "${SOURCE}/" DESTINATION "${DIR}/source"
    PATTERN ".git" EXCLUDE PATTERN "build" EXCLUDE PATTERN "out" EXCLUDE)
if(VERSION)
    file(READ "${DIR}/source/CMakeLists.txt" project)
    string(REGEX REPLACE "\n    VERSION [0-9.]+\n" "\n    VERSION ${VERSION}\n" changed "${project}")
    if(changed STREQUAL project)
        message(FATAL_ERROR "no version to change in CMakeLists.txt's project()")
    endif()
    file(WRITE "${DIR}/source/CMakeLists.txt" "${changed}")
endif()
set(configure "-S;${DIR}/source;-B;${DIR}/build;--toolchain;${TOOLCHAIN};-DCMAKE_BUILD_TYPE=Release")
if(OPENSSL)
    set(ENV{GRADE_AVERAGE_SIGNING_PASSWORD} "a password for the tests alone")
    execute_process(
        COMMAND "${OPENSSL}" req -x509 -newkey rsa:2048 -nodes -days 2
            -subj "/CN=grade-average test signer" -addext extendedKeyUsage=codeSigning
            -keyout "${DIR}/key.pem" -out "${DIR}/certificate.pem"
        COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
    execute_process(
        COMMAND "${OPENSSL}" pkcs12 -export -inkey "${DIR}/key.pem" -in "${DIR}/certificate.pem"
            -out "${DIR}/certificate.p12" -passout env:GRADE_AVERAGE_SIGNING_PASSWORD
        COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND configure "-DGRADE_AVERAGE_SIGNING_CERTIFICATE=${DIR}/certificate.p12")
endif()
foreach(step IN ITEMS "${configure}" "--build;${DIR}/build;--target;package")
    execute_process(COMMAND "${CMAKE_COMMAND}" ${step} RESULT_VARIABLE status
        OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake ${step}: ${status}\n${output}")
    endif()
endforeach()
file(GLOB made "${DIR}/build/packages/*.exe")
message("made ${made}")
