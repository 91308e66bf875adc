# What is installed besides the program, and the release packages made from
# it by `cmake --build <dir> --target package`: a .tar.gz and a .deb on
# Linux, a .zip on Windows.  Packages go into <build dir>/packages.

if(WIN32)
    # For the .zip: the .exe and a short text, side by side, with the line
    # ends Notepad expects.
    configure_file("${PROJECT_SOURCE_DIR}/docs/README-Windows.txt"
        "${PROJECT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
    install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)
else()
    # Debian keeps manual pages gzipped (gzip -n: no name or time stamp, so
    # the same page gives the same package).
    find_program(GRADE_AVERAGE_GZIP gzip)
    set(man_page "${PROJECT_SOURCE_DIR}/docs/grade-average.1")
    if(GRADE_AVERAGE_GZIP)
        add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/grade-average.1.gz"
            COMMAND "${GRADE_AVERAGE_GZIP}" -9 -n -c "${man_page}" > grade-average.1.gz
            DEPENDS "${man_page}"
            WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
            COMMENT "Compressing the manual page")
        add_custom_target(man_page ALL DEPENDS "${PROJECT_BINARY_DIR}/grade-average.1.gz")
        set(man_page "${PROJECT_BINARY_DIR}/grade-average.1.gz")
    endif()
    install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

# `cmake --build <dir> --target uninstall` undoes that build's last install.
add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt"
        -P "${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake"
    COMMENT "Removing what cmake --install put in place")

set(CPACK_PACKAGE_NAME grade-average)
set(CPACK_PACKAGE_VENDOR "The grade-average project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The grade-average project")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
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
