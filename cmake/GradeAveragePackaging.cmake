# What is installed besides the program, and the release packages made from
# it by `cmake --build <dir> --target package`: a .tar.gz and a .deb on
# Linux, a .zip on Windows.  Packages go into <build dir>/packages.
#
# Three install components: the unnamed one (the program, its manual page
# and README), `licence` (the licence and the changelog, as plain files),
# and `debian`, which only the .deb gets and a plain install leaves out:
# the licence as Debian's copyright file, the changelog gzipped, and the
# overrides of what lintian mistakes.

set(GRADE_AVERAGE_PACKAGE_MAINTAINER
    "The grade-average authors <maintainers@users.noreply.c-seed-213a0226.example>"
    CACHE STRING "The .deb's Maintainer field: a name and an address in angle brackets")
if(NOT GRADE_AVERAGE_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "GRADE_AVERAGE_PACKAGE_MAINTAINER must be a name and an address, "
        "as \"Jane Doe <jane@example.org>\": it is \"${GRADE_AVERAGE_PACKAGE_MAINTAINER}\"")
endif()

if(WIN32)
    # For the .zip: the .exe and short texts beside it, with the line ends
    # Notepad expects.  The README names this build's packages, and the
    # other Windows build's.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(GRADE_AVERAGE_WINDOWS_NAME win64)
        set(GRADE_AVERAGE_WINDOWS_OTHER win32)
        set(GRADE_AVERAGE_WINDOWS_OTHER_BITS 32)
    else()
        set(GRADE_AVERAGE_WINDOWS_NAME win32)
        set(GRADE_AVERAGE_WINDOWS_OTHER win64)
        set(GRADE_AVERAGE_WINDOWS_OTHER_BITS 64)
    endif()
    configure_file("${PROJECT_SOURCE_DIR}/docs/README-Windows.txt"
        "${PROJECT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence_text)
    string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
    file(WRITE "${PROJECT_BINARY_DIR}/LICENSE.txt" "${licence_text}")
    grade_average_install(FILES "${PROJECT_BINARY_DIR}/README.txt" "${PROJECT_BINARY_DIR}/LICENSE.txt"
        DESTINATION .)
    # For the installer's licence page, whose box wraps the text itself:
    # each paragraph on one line, for a line broken at 80 columns would be
    # broken again by the box.
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence_text)
    string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
    string(REPLACE "\n\n" "\r" licence_text "${licence_text}")
    string(REPLACE "\n" " " licence_text "${licence_text}")
    string(REPLACE "\r" "\r\n\r\n" licence_text "${licence_text}")
    file(WRITE "${PROJECT_BINARY_DIR}/licence-page.txt" "${licence_text}\r\n")
    set(CPACK_GRADE_AVERAGE_LICENCE_PAGE "${PROJECT_BINARY_DIR}/licence-page.txt")
else()
    # Debian keeps manual pages and changelogs gzipped (gzip -n: no name or
    # time stamp, so the same text gives the same package).
    find_program(GRADE_AVERAGE_GZIP gzip REQUIRED)
    set(man_page "${PROJECT_SOURCE_DIR}/docs/grade-average.1")
    set(changelog "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
    add_custom_command(OUTPUT grade-average.1.gz changelog.gz
        COMMAND "${GRADE_AVERAGE_GZIP}" -9 -n -c "${man_page}" > grade-average.1.gz
        COMMAND "${GRADE_AVERAGE_GZIP}" -9 -n -c "${changelog}" > changelog.gz
        DEPENDS "${man_page}" "${changelog}"
        WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
        COMMENT "Compressing the manual page and the changelog")
    add_custom_target(compressed_docs ALL DEPENDS
        "${PROJECT_BINARY_DIR}/grade-average.1.gz" "${PROJECT_BINARY_DIR}/changelog.gz")
    grade_average_install(FILES "${PROJECT_BINARY_DIR}/grade-average.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    grade_average_install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
    # The desktop's menu entry, which runs the program in a terminal window,
    # and its icon in the freedesktop icon theme: the SVG, and a PNG at each
    # fixed size.
    grade_average_install(FILES "${PROJECT_SOURCE_DIR}/src/grade-average.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    set(icons "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
    grade_average_install(FILES "${PROJECT_SOURCE_DIR}/src/icon/grade-average.svg"
        DESTINATION "${icons}/scalable/apps")
    foreach(size IN ITEMS 16 24 32 48 64 128 256)
        grade_average_install(FILES "${PROJECT_SOURCE_DIR}/src/icon/grade-average-${size}.png"
            DESTINATION "${icons}/${size}x${size}/apps" RENAME grade-average.png)
    endforeach()
    grade_average_install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${changelog}"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT licence)

    # Debian's machine-readable copyright format, with the licence's text
    # from LICENSE: each line indented, a blank one written as " .".
    file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence_text)
    string(REGEX REPLACE "^MIT License\n\n" "" licence_text "${licence_text}")
    string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
    string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
    string(REPLACE "\n" "\n " licence_text "${licence_text}")
    file(WRITE "${PROJECT_BINARY_DIR}/copyright"
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: grade-average\n"
        "\n"
        "Files: *\n"
        "Copyright: 2026 the grade-average authors\n"
        "License: Expat\n"
        " ${licence_text}\n")
    grade_average_install(FILES "${PROJECT_BINARY_DIR}/copyright" "${PROJECT_BINARY_DIR}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT debian EXCLUDE_FROM_ALL)
    grade_average_install(FILES "${PROJECT_SOURCE_DIR}/cmake/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME grade-average
        COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# `cmake --build <dir> --target uninstall` undoes that build's last install.
add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt"
        -P "${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake"
    COMMENT "Removing what cmake --install put in place")

set(CPACK_PACKAGE_NAME grade-average)
set(CPACK_PACKAGE_VENDOR "${GRADE_AVERAGE_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    find_program(GRADE_AVERAGE_MAKENSIS makensis)
    if(GRADE_AVERAGE_MAKENSIS)
        list(APPEND CPACK_GENERATOR NSIS)
    else()
        message(STATUS "makensis not found (apt-get install nsis): no Windows installer, the .zip only")
    endif()
else()
    # A Debian package of a Linux program; a .tar.gz for every system.
    set(CPACK_GENERATOR TGZ)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        list(APPEND CPACK_GENERATOR DEB)
    endif()
    # The .tar.gz and its top folder name the system and the CPU the program
    # is for: grade-average-1.0.0-linux-x86_64.tar.gz.
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
# Per generator, at packaging time: which components, and the time stamp.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/GradeAverageCPackPerGenerator.cmake")
set(CPACK_GRADE_AVERAGE_BUILD_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_GRADE_AVERAGE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package-folder-modes.cmake")
if(WIN32)
    list(APPEND CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/installer-file-lists.cmake")
endif()
if(WIN32 AND GRADE_AVERAGE_SIGNING_CERTIFICATE)
    list(APPEND CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/sign-windows.cmake")
endif()
# Every archive written again in an order and with owners of its own, not
# the filesystem's and the builder's (cmake/archive-order.cmake): with GNU
# tar and gzip for a .tar.gz, Python's zip module for a .zip.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/archive-order.cmake")
if(WIN32)
    # python3 on Linux, python on Windows.
    find_package(Python3 COMPONENTS Interpreter QUIET)
    if(NOT Python3_Interpreter_FOUND)
        message(FATAL_ERROR "Python 3 not found (apt-get install python3): the .zip is "
            "written again with it, so that it is the same whoever builds it, wherever")
    endif()
    set(CPACK_GRADE_AVERAGE_PYTHON3 "${Python3_EXECUTABLE}")
else()
    # GNU tar, which macOS has as gtar beside its own tar.
    find_program(GRADE_AVERAGE_TAR NAMES gtar tar REQUIRED)
    execute_process(COMMAND "${GRADE_AVERAGE_TAR}" --version OUTPUT_VARIABLE tar_version
        ERROR_QUIET)
    if(NOT tar_version MATCHES "GNU tar")
        message(FATAL_ERROR "${GRADE_AVERAGE_TAR} is not GNU tar (brew install gnu-tar): the "
            ".tar.gz is written again with its options, so that it is the same whoever builds it")
    endif()
    set(CPACK_GRADE_AVERAGE_TAR "${GRADE_AVERAGE_TAR}")
    set(CPACK_GRADE_AVERAGE_GZIP "${GRADE_AVERAGE_GZIP}")
    list(APPEND CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/deb-member-modes.cmake")
    set(CPACK_GRADE_AVERAGE_AR "${CMAKE_AR}")
endif()

# The Windows installer: CPack's NSIS generator with the project's own script,
# cmake/NSIS.template.in (found on CMAKE_MODULE_PATH), which says what it
# does.  Its @-names are CPack's, and these of the project's.
set(CPACK_VERBATIM_VARIABLES ON)
math(EXPR CPACK_GRADE_AVERAGE_WINDOWS_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
set(CPACK_GRADE_AVERAGE_VERSION4
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/src/icon/grade-average.ico")
# The welcome and finish pages' side picture, made from the icon's SVG.
set(CPACK_GRADE_AVERAGE_SIDE_PICTURE "${PROJECT_SOURCE_DIR}/src/icon/installer-side.bmp")

# The installer's and the uninstaller's exit codes, from their table.
include(exit-codes)
grade_average_read_exit_codes()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GRADE_AVERAGE_EXIT_CODES_TABLE}")
# The installed-programs entry's key (winget's ProductCode for it) and name.
set(CPACK_GRADE_AVERAGE_PRODUCT_CODE grade-average)
set(CPACK_GRADE_AVERAGE_DISPLAY_NAME "Grade Average")
if(WIN32)
    set(defines "; Made by cmake/GradeAveragePackaging.cmake from cmake/installer-exit-codes.txt.\n")
    foreach(code IN LISTS GRADE_AVERAGE_EXIT_CODES)
        string(APPEND defines "!define EXIT_${GRADE_AVERAGE_EXIT_${code}_NAME} ${code} ; "
            "${GRADE_AVERAGE_EXIT_${code}_MEANING}\n")
    endforeach()
    file(WRITE "${PROJECT_BINARY_DIR}/installer-exit-codes.nsh" "${defines}")
    set(CPACK_GRADE_AVERAGE_EXIT_CODES "${PROJECT_BINARY_DIR}/installer-exit-codes.nsh")

    # The controls the script reaches by id, from their table.
    set(controls "${PROJECT_SOURCE_DIR}/cmake/installer-controls.txt")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${controls}")
    file(STRINGS "${controls}" rows REGEX "^[A-Z]")
    set(defines "; Made by cmake/GradeAveragePackaging.cmake from cmake/installer-controls.txt.\n")
    foreach(row IN LISTS rows)
        string(REGEX MATCH "^([A-Z_]+)[ \t]+([0-9]+)[ \t]+(.*)$" fields "${row}")
        string(APPEND defines "!define CONTROL_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ; ${CMAKE_MATCH_3}\n")
    endforeach()
    file(WRITE "${PROJECT_BINARY_DIR}/installer-controls.nsh" "${defines}")
    set(CPACK_GRADE_AVERAGE_CONTROLS "${PROJECT_BINARY_DIR}/installer-controls.nsh")

    # winget's manifests of a release, made from its two installers by
    # cmake/make-winget-manifests.cmake, which reads what they say of the
    # package from this file.  They point at the installers by address, so
    # they are made only where GRADE_AVERAGE_RELEASE_URL names the folder a
    # release's files are published in.
    file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" copyright REGEX "^Copyright ")
    file(WRITE "${PROJECT_BINARY_DIR}/winget-package.cmake"
        "set(VERSION \"${PROJECT_VERSION}\")\n"
        "set(IDENTIFIER \"GradeAverageAuthors.GradeAverage\")\n"
        "set(MONIKER \"${CPACK_PACKAGE_NAME}\")\n"
        "set(PUBLISHER \"${CPACK_PACKAGE_VENDOR}\")\n"
        "set(DISPLAY_NAME \"${CPACK_GRADE_AVERAGE_DISPLAY_NAME}\")\n"
        "set(PRODUCT_CODE \"${CPACK_GRADE_AVERAGE_PRODUCT_CODE}\")\n"
        "set(LICENSE \"MIT\")\n"
        "set(COPYRIGHT \"${copyright}\")\n"
        "set(SHORT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")\n")
    if(GRADE_AVERAGE_RELEASE_URL)
        set(other_bits 32)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            set(other_bits 64)
        endif()
        set(GRADE_AVERAGE_OTHER_INSTALLER
            "${PROJECT_SOURCE_DIR}/build/mingw-i686/packages/grade-average-${PROJECT_VERSION}-win${other_bits}.exe"
            CACHE FILEPATH "The other Windows build's installer, for the winget manifests")
        math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
        add_custom_target(winget-manifests
            COMMAND "${CMAKE_COMMAND}" -DPACKAGE=${PROJECT_BINARY_DIR}/winget-package.cmake
                "-DURL=${GRADE_AVERAGE_RELEASE_URL}"
                "-DINSTALLERS=${PROJECT_BINARY_DIR}/packages/grade-average-${PROJECT_VERSION}-win${bits}.exe^^${GRADE_AVERAGE_OTHER_INSTALLER}"
                -DOUT=${PROJECT_BINARY_DIR}/winget
                -P "${PROJECT_SOURCE_DIR}/cmake/make-winget-manifests.cmake"
            COMMENT "Making the winget manifests in ${PROJECT_BINARY_DIR}/winget")
    else()
        message(STATUS "GRADE_AVERAGE_RELEASE_URL is not set: no winget manifests, for they "
            "need the address where the release's installers are published")
    endif()
endif()

# A release signed with a code-signing certificate (a PKCS#12 file, named
# here or by the environment; its password only by the environment, at
# packaging time, so that it is never kept in the cache): the program in
# both packages, the uninstaller before the installer packs it, and the
# installer.  cmake/sign-windows.cmake says how.  Without one, nothing is
# signed and the packages stay reproducible as they are.
if(WIN32)
    set(GRADE_AVERAGE_SIGNING_CERTIFICATE "$ENV{GRADE_AVERAGE_SIGNING_CERTIFICATE}" CACHE FILEPATH
        "The code-signing certificate (PKCS#12) the Windows packages are signed with; none: unsigned")
    set(CPACK_GRADE_AVERAGE_SIGN_COMMAND "")
    if(GRADE_AVERAGE_SIGNING_CERTIFICATE)
        if(NOT EXISTS "${GRADE_AVERAGE_SIGNING_CERTIFICATE}")
            message(FATAL_ERROR "GRADE_AVERAGE_SIGNING_CERTIFICATE names no file: "
                "${GRADE_AVERAGE_SIGNING_CERTIFICATE}")
        endif()
        find_program(GRADE_AVERAGE_OSSLSIGNCODE osslsigncode)
        if(NOT GRADE_AVERAGE_OSSLSIGNCODE)
            message(FATAL_ERROR "osslsigncode not found (apt-get install osslsigncode): "
                "GRADE_AVERAGE_SIGNING_CERTIFICATE cannot be used without it")
        endif()
        set(CPACK_GRADE_AVERAGE_SIGNING_CERTIFICATE "${GRADE_AVERAGE_SIGNING_CERTIFICATE}")
        set(CPACK_GRADE_AVERAGE_OSSLSIGNCODE "${GRADE_AVERAGE_OSSLSIGNCODE}")
        set(CPACK_GRADE_AVERAGE_SIGN_COMMAND
            "\"${CMAKE_COMMAND}\" \"-DCERTIFICATE=${GRADE_AVERAGE_SIGNING_CERTIFICATE}\" \"-DOSSLSIGNCODE=${GRADE_AVERAGE_OSSLSIGNCODE}\" \"-DFILE=%1\" -P \"${PROJECT_SOURCE_DIR}/cmake/sign-windows.cmake\"")
    endif()
endif()
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/src/icon/grade-average.ico")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GRADE_AVERAGE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# CPack asks dpkg for the architecture, which is the build machine's: a cross
# build for Linux names its target's, from cmake/platforms.txt (a build for
# another system makes no .deb).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/platforms.txt" platforms REGEX "^[^#]")
    foreach(platform IN LISTS platforms)
        string(REGEX REPLACE "[ \t]+" ";" platform "${platform}")
        list(GET platform 0 processor)
        list(GET platform 1 debian_architecture)
        if(processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
            set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${debian_architecture}")
        endif()
    endforeach()
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
        message(FATAL_ERROR "${CMAKE_SYSTEM_PROCESSOR} has no row in cmake/platforms.txt: "
            "add its Debian architecture there")
    endif()
endif()
# Under the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Asks for three grades on the console, prints their single-precision
average to two decimals with its letter grade (A, B, C, D or F), and waits
for a key before it ends, so that a terminal opened just for it stays on
screen.")
# A static program needs no other package; a dynamic one, its libraries'.
if(NOT GRADE_AVERAGE_STATIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
