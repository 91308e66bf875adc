# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack packs a .tar.gz and a .zip in the order the filesystem lists the
# staging folder, and with the builder's user (a .tar.gz its names, a .zip
# its numeric ids), so the same commit gave other bytes on another
# filesystem or as another user.  Each is written again as
# reproducible-builds.org asks of an archive: entries sorted by name, owner
# and group 0 (numeric), times clamped to SOURCE_DATE_EPOCH (which
# cmake/GradeAverageCPackPerGenerator.cmake has set).

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.tar\\.gz$")
        set(tree "${package}.tree")
        file(REMOVE_RECURSE "${tree}")
        file(MAKE_DIRECTORY "${tree}")
        execute_process(COMMAND "${CPACK_GRADE_AVERAGE_TAR}" -xpf "${package}" -C "${tree}"
            COMMAND_ERROR_IS_FATAL ANY)
        # Every folder is the package's own, 0755, the top one too, which
        # CPack's archive has no entry for and tar made under the umask.
        file(GLOB_RECURSE folders LIST_DIRECTORIES true "${tree}/*")
        foreach(folder IN LISTS folders)
            if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
                file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
            endif()
        endforeach()
        file(GLOB tops RELATIVE "${tree}" "${tree}/*")
        list(SORT tops)
        execute_process(
            COMMAND "${CPACK_GRADE_AVERAGE_TAR}" --sort=name --owner=0 --group=0 --numeric-owner
                "--mtime=@$ENV{SOURCE_DATE_EPOCH}" --clamp-mtime --format=gnu
                -cf - -C "${tree}" ${tops}
            COMMAND "${CPACK_GRADE_AVERAGE_GZIP}" -9 -n
            OUTPUT_FILE "${package}.new" COMMAND_ERROR_IS_FATAL ANY)
        file(RENAME "${package}.new" "${package}")
        file(REMOVE_RECURSE "${tree}")
    elseif(package MATCHES "\\.zip$")
        execute_process(COMMAND "${CPACK_GRADE_AVERAGE_PYTHON3}"
            "${CPACK_GRADE_AVERAGE_SOURCE_DIR}/cmake/sorted-zip.py" "${package}"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
