# Signs a Windows program with the release's code-signing certificate
# (Authenticode, by osslsigncode), in place:
#
#   cmake -DFILE=... -DCERTIFICATE=... -DOSSLSIGNCODE=... -P sign-windows.cmake
#     as makensis runs it for the uninstaller and the installer
#     (!uninstfinalize, !finalize);
#   run by cpack before it packs (CPACK_PRE_BUILD_SCRIPTS), with no FILE:
#     the program in the staging folder, after CPack has stripped it.
#
# The certificate is a PKCS#12 file; its password comes from the
# environment, GRADE_AVERAGE_SIGNING_PASSWORD, and reaches osslsigncode on
# its standard input, never on a command line or in a file.  No time
# stamp server is asked; the signing time is the package's time stamp, so
# the same commit and certificate give the same bytes.

if(NOT DEFINED FILE)
    set(FILE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/grade-average.exe")
    set(CERTIFICATE "${CPACK_GRADE_AVERAGE_SIGNING_CERTIFICATE}")
    set(OSSLSIGNCODE "${CPACK_GRADE_AVERAGE_OSSLSIGNCODE}")
endif()
if(NOT DEFINED ENV{GRADE_AVERAGE_SIGNING_PASSWORD})
    message(FATAL_ERROR "GRADE_AVERAGE_SIGNING_PASSWORD is not set: the environment must give "
        "the password of ${CERTIFICATE} (empty for none)")
endif()
set(time "$ENV{SOURCE_DATE_EPOCH}")
if(NOT time MATCHES "^[0-9]+$")
    string(TIMESTAMP time "%s" UTC)
endif()
get_filename_component(name "${FILE}" NAME)
execute_process(
    COMMAND sh -c "printf %s \"$GRADE_AVERAGE_SIGNING_PASSWORD\" | \"$0\" sign -pkcs12 \"$1\" -readpass - -h sha256 -n 'Grade Average' -time \"$2\" -in \"$3\" -out \"$3.signed\""
        "${OSSLSIGNCODE}" "${CERTIFICATE}" "${time}" "${FILE}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    file(REMOVE "${FILE}.signed")
    message(FATAL_ERROR "${name} could not be signed with ${CERTIFICATE}: ${status}\n${output}")
endif()
file(RENAME "${FILE}.signed" "${FILE}")
message(STATUS "signed ${name}")
