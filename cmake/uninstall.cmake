# Removes what the last `cmake --install` of a build put in place, as that
# install listed it in the build's install_manifest.txt, the folders of
# the project's own that it leaves empty, and the folders the build's
# installs made (install_folders_made.txt, beside the manifest) where they
# are empty now.  Folders that were there before (bin, share/man/man1 of
# other programs) stay.
# Run as: cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
# (the build's `uninstall` target does).

if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "${MANIFEST} is not there: nothing was installed from this build")
endif()
file(STRINGS "${MANIFEST}" installed)
set(own_folders)
foreach(file IN LISTS installed)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(name "${folder}" NAME)
    if(name STREQUAL "grade-average")
        list(APPEND own_folders "${folder}")
    endif()
endforeach()
list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
    file(GLOB left "${folder}/*")
    if(IS_DIRECTORY "${folder}" AND NOT left)
        message(STATUS "Removing ${folder}")
        file(REMOVE_RECURSE "${folder}")
    endif()
endforeach()

# The folders the installs made, the deepest first, each where it is empty.
get_filename_component(build "${MANIFEST}" DIRECTORY)
if(EXISTS "${build}/install_folders_made.txt")
    file(STRINGS "${build}/install_folders_made.txt" made)
    list(REMOVE_DUPLICATES made)
    list(SORT made ORDER DESCENDING)
    foreach(folder IN LISTS made)
        file(GLOB left "${folder}/*" "${folder}/.*")
        if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}" AND NOT left)
            message(STATUS "Removing ${folder}")
            file(REMOVE "${folder}")
            file(REMOVE_RECURSE "${folder}")
        endif()
    endforeach()
    file(REMOVE "${build}/install_folders_made.txt")
endif()
