# Run by cpack once it has installed into its staging folder, before it
# packs it (CPACK_PRE_BUILD_SCRIPTS).  CPack itself makes the folder of the
# install prefix there (usr/ in the .deb) with mkdir, under the umask; every
# folder in the staging tree is the package's own, and gets mode 0755.

file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
        file(CHMOD "${entry}" DIRECTORY_PERMISSIONS
            OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
