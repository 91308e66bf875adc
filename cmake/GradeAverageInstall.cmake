# grade_average_install(<the arguments of install()>)
#
# install(), after making the rule's destination folder with mode 0755.
# install() makes the folders it needs with mkdir, which the umask takes
# bits from (0700 under umask 077), so that another user could not read the
# installed files, nor those from a package.  Here each missing folder on
# the way to the destination is made first and given its mode; folders that
# are already there keep theirs.  The folder is made in the rule's component,
# so that an install without that component makes no empty folder.  Each
# folder made is listed in the build's install_folders_made.txt, for the
# uninstall to remove again where it is empty (an install into CPack's
# staging, in the build's packages folder, is not listed).

function(grade_average_install)
    cmake_parse_arguments(PARSE_ARGV 0 rule "EXCLUDE_FROM_ALL" "DESTINATION;COMPONENT" "")
    set(where)
    if(rule_COMPONENT)
        list(APPEND where COMPONENT "${rule_COMPONENT}")
    endif()
    if(rule_EXCLUDE_FROM_ALL)
        list(APPEND where EXCLUDE_FROM_ALL)
    endif()
    install(CODE "
        set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${rule_DESTINATION}\")
        cmake_path(NORMAL_PATH folder)
        string(REGEX REPLACE \"(.)/\$\" \"\\\\1\" folder \"\${folder}\")
        set(missing)
        while(NOT IS_DIRECTORY \"\${folder}\")
            list(PREPEND missing \"\${folder}\")
            cmake_path(GET folder PARENT_PATH parent)
            if(parent STREQUAL folder)
                break()
            endif()
            set(folder \"\${parent}\")
        endwhile()
        foreach(folder IN LISTS missing)
            file(MAKE_DIRECTORY \"\${folder}\")
            file(CHMOD \"\${folder}\" DIRECTORY_PERMISSIONS
                OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
            string(FIND \"\${folder}/\" \"${PROJECT_BINARY_DIR}/packages/\" in_the_build)
            if(NOT in_the_build EQUAL 0)
                file(APPEND \"${PROJECT_BINARY_DIR}/install_folders_made.txt\" \"\${folder}\\n\")
            endif()
        endforeach()" ${where})
    install(${ARGN})
endfunction()
