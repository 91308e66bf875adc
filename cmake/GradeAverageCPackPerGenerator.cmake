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
# being packaged.  The commit's time comes from git in a checkout, and from
# cmake/commit-time in a tree that `git archive` exported, which writes it
# there (export-subst in .gitattributes); only a tree that is neither takes
# the project's own date.  A checkout whose git cannot be read stops the
# build, for its packages would silently carry another date.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(source "${CPACK_GRADE_AVERAGE_SOURCE_DIR}")
    set(epoch 1797724800) # 2026-12-20
    file(STRINGS "${source}/cmake/commit-time" exported_time LIMIT_COUNT 1)
    if(exported_time MATCHES "^[0-9]+$")
        set(epoch "${exported_time}")
    elseif(EXISTS "${source}/.git")
        find_program(git git)
        if(NOT git)
            message(FATAL_ERROR "${source} is a git checkout, and git, which reads the time of "
                "its commit for the packages' time stamps, is not installed: install git, or "
                "set SOURCE_DATE_EPOCH")
        endif()
        # A checkout that another user owns (a container building a mounted
        # one) is one that git refuses: this one is trusted for this read.
        execute_process(COMMAND "${git}" -c "safe.directory=${source}" -C "${source}"
                log -1 --format=%ct
            OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_VARIABLE problem ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
        if(NOT status EQUAL 0 OR NOT commit_time MATCHES "^[0-9]+$")
            message(FATAL_ERROR "git cannot read the time of the commit in ${source}, which the "
                "packages' time stamps are: ${problem} (status ${status}); fix the checkout, or "
                "set SOURCE_DATE_EPOCH")
        endif()
        set(epoch "${commit_time}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# A .zip's entries carry DOS times, which are local times: libarchive makes
# them with localtime(), so the same commit gave another .zip in Tokyo.  In
# UTC the .zip is the same in every time zone.
set(ENV{TZ} UTC0)
