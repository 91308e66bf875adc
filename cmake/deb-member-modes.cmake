# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack writes the three members of a .deb with the modes the umask gave
# their files, so the same commit would give another .deb under another
# umask.  The .deb is written again with ar in its deterministic mode: the
# same members in the same order, mode 0644, owner 0 and time 0.
#
# CPack also counts the control file's Installed-Size in the staging
# filesystem's blocks (1440 KiB on a tmpfs, 1550 on ext4).  It is counted
# again from the contents, as dpkg-gencontrol counts it: each file's size
# in KiB, rounded up, and 1 for each folder or link; the control member is
# then packed again as dpkg-deb packs it (sorted, root:root, the package's
# time).

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(members "${package}.members")
    file(REMOVE_RECURSE "${members}")
    file(MAKE_DIRECTORY "${members}")
    execute_process(COMMAND "${CPACK_GRADE_AVERAGE_AR}" t "${package}"
        OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" names "${names}")
    execute_process(COMMAND "${CPACK_GRADE_AVERAGE_AR}" x "${package}"
        WORKING_DIRECTORY "${members}" COMMAND_ERROR_IS_FATAL ANY)

    file(GLOB data "${members}/data.tar*")
    file(ARCHIVE_EXTRACT INPUT "${data}" DESTINATION "${members}/data")
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${members}/data/*")
    set(kib 0)
    foreach(entry IN LISTS entries)
        if(IS_SYMLINK "${entry}" OR IS_DIRECTORY "${entry}")
            math(EXPR kib "${kib} + 1")
        else()
            file(SIZE "${entry}" size)
            math(EXPR kib "${kib} + (${size} + 1023) / 1024")
        endif()
    endforeach()
    set(control "${members}/control")
    file(MAKE_DIRECTORY "${control}")
    execute_process(COMMAND "${CPACK_GRADE_AVERAGE_TAR}" -xf "${members}/control.tar.gz" -C "${control}"
        COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${control}/control" fields)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" counted "${fields}")
    if(counted STREQUAL fields AND NOT fields MATCHES "\nInstalled-Size: ${kib}\n")
        message(FATAL_ERROR "no Installed-Size in the control file of ${package}")
    endif()
    file(WRITE "${control}/control" "${counted}")
    file(GLOB control_files RELATIVE "${control}" "${control}/*")
    foreach(name IN LISTS control_files)
        file(CHMOD "${control}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
    file(CHMOD "${control}" DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    execute_process(
        COMMAND "${CPACK_GRADE_AVERAGE_TAR}" --sort=name --owner=root:0 --group=root:0
            "--mtime=@$ENV{SOURCE_DATE_EPOCH}" --clamp-mtime --format=gnu -cf - -C "${control}" .
        COMMAND "${CPACK_GRADE_AVERAGE_GZIP}" -9 -n
        OUTPUT_FILE "${members}/control.tar.gz" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${members}/data" "${control}")
    file(REMOVE "${package}")
    execute_process(COMMAND "${CPACK_GRADE_AVERAGE_AR}" qcD "${package}" ${names}
        WORKING_DIRECTORY "${members}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${members}")
endforeach()
