# Reads a Windows program's resources back through the Windows API (the
# tests' windows_probe, under Wine on Linux) and checks them: the version
# block names the project's version and the program, the manifest asks to
# run as the invoking user and lists the Windows versions, changing nothing
# of the console, and the icon holds every size from 16 to 256, each of
# which Windows makes into an icon of that size.  For the
# installer (-DKIND=installer), its version block, icon and the rights it
# asks for.
# Run as: cmake -DPROBE=... [-DEMULATOR=wine] -DFILE=... -DVERSION=1.2.3
#   [-DKIND=program|installer] -P windows_resources_test.cmake

function(probe what out)
    execute_process(COMMAND ${EMULATOR} "${PROBE}" ${what} "${FILE}"
        OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE status TIMEOUT 120)
    string(REPLACE "\r" "" text "${text}")
    message("windows_probe ${what}:\n${text}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "windows_probe ${what} ${FILE}: status ${status}")
    endif()
    set(${out} "\n${text}" PARENT_SCOPE)
endfunction()

function(expect text pattern why)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${FILE}: ${why} (no match for ${pattern})")
    endif()
endfunction()

string(REPLACE "." "\\." version "${VERSION}")
probe(version block)
expect("${block}" "\nfixed\\.FileVersion=${version}\\.0\n" "the file version is not the project's")
expect("${block}" "\nfixed\\.ProductVersion=${version}\\.0\n" "the product version is not the project's")
expect("${block}" "\nProductVersion=${version}\n" "the product version string is not the project's")
expect("${block}" "\nCompanyName=The grade-average authors\n" "no company")
expect("${block}" "\nLegalCopyright=Copyright \\(c\\) 2026 the grade-average authors" "no copyright")
expect("${block}" "\nFileDescription=Grade Average" "no description")
probe(icons icons)
if(KIND STREQUAL "installer")
    expect("${block}" "\nProductName=Grade Average\n" "no product name")
    expect("${icons}" "icons=[1-9]" "no icon")
    # Administrator rights where the user has them, for all users; none
    # asked of a user who has none, who installs just for themselves.
    probe(manifest manifest)
    expect("${manifest}" "requestedExecutionLevel level=\"highestAvailable\""
        "the installer asks for more than the rights the user has")
    expect("${manifest}" ">true</dpiAware>"
        "the installer does not declare itself DPI-aware, so Windows would stretch it, blurred")
    return()
endif()

expect("${block}" "\nFileVersion=${version}\n" "the file version string is not the project's")
expect("${block}" "\nProductName=Grade Average\n" "no product name")
expect("${block}" "\nOriginalFilename=grade-average\\.exe\n" "no original file name")
expect("${block}" "\nInternalName=grade-average\n" "no internal name")
expect("${icons}" "\nsizes=16,24,32,48,64,128,256\n" "the icon lacks a size")
expect("${icons}" "\nloaded=16,24,32,48,64,128,256\n" "Windows cannot make an icon of every size")

probe(manifest manifest)
expect("${manifest}" "requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\""
    "the manifest does not run the program as the invoking user")
string(REGEX MATCHALL "<supportedOS Id=" listed "${manifest}")
list(LENGTH listed listed)
if(NOT listed EQUAL 5)
    message(FATAL_ERROR "${FILE}: the manifest lists ${listed} Windows versions, not 5 (Vista to 11)")
endif()
foreach(console_setting IN ITEMS activeCodePage dpiAware consoleAllocationPolicy)
    if(manifest MATCHES "${console_setting}")
        message(FATAL_ERROR "${FILE}: the manifest sets ${console_setting}")
    endif()
endforeach()
expect("${manifest}" "\nactivation_context=made\n" "no activation context from the manifest")
