# Run by cpack once it has installed into its staging folder, before the
# NSIS generator fills in cmake/NSIS.template.in (CPACK_PRE_BUILD_SCRIPTS):
# the installer's files, sorted by name.  CPack's own lists follow the
# filesystem's directory order, so the same commit gave another installer
# on another filesystem (the files packed in another order).  The
# installer copies one flat folder (see WriteNewCopy in the script).

file(GLOB names RELATIVE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(SORT names)
set(CPACK_GRADE_AVERAGE_FILES "")
set(CPACK_GRADE_AVERAGE_DELETE_FILES "")
set(CPACK_GRADE_AVERAGE_HELD_FILES "")
foreach(name IN LISTS names)
    if(IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${name}")
        message(FATAL_ERROR "the installer copies one flat folder, and ${name} is a folder in it")
    endif()
    string(APPEND CPACK_GRADE_AVERAGE_FILES
        "  File \"/oname=\$PLUGINSDIR\\files\\${name}\" \"\${INST_DIR}\\${name}\"\n")
    string(APPEND CPACK_GRADE_AVERAGE_DELETE_FILES "  Delete \"\$INSTDIR\\${name}\"\n")
    string(APPEND CPACK_GRADE_AVERAGE_HELD_FILES "    !insertmacro IfHeld \"${name}\" held\n")
endforeach()
