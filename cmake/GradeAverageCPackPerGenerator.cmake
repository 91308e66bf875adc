# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE).

# What each package holds: the .deb has Debian's copyright file and
# changelog where the others have the plain licence and changelog.
set(build "${CPACK_GRADE_AVERAGE_BUILD_DIR}")
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${build};grade-average;Unspecified;/" "${build};grade-average;debian;/")
else()
    set(CPACK_INSTALL_CMAKE_PROJECTS
        "${build};grade-average;Unspecified;/" "${build};grade-average;licence;/")
endif()

# The same commit gives the same package, byte for byte: every time stamp in
# it is SOURCE_DATE_EPOCH where that is set, else the time of the commit
# being packaged, else the project's own date.  The commit's time comes from
# git in a checkout, and from cmake/commit-time in a tree that `git archive`
# exported, which writes it there (export-subst in .gitattributes).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch 1797724800) # 2026-12-20
    file(STRINGS "${CPACK_GRADE_AVERAGE_SOURCE_DIR}/cmake/commit-time" exported_time LIMIT_COUNT 1)
    find_program(git git)
    if(exported_time MATCHES "^[0-9]+$")
        set(epoch "${exported_time}")
    elseif(git)
        execute_process(COMMAND "${git}" -C "${CPACK_GRADE_AVERAGE_SOURCE_DIR}" log -1 --format=%ct
            OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE status ERROR_QUIET)
        if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
            set(epoch "${commit_time}")
        endif()
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# A .zip's entries carry DOS times, which are local times: libarchive makes
# them with localtime(), so the same commit gave another .zip in Tokyo.  In
# UTC the .zip is the same in every time zone.
set(ENV{TZ} UTC0)
