# The release's texts carry the version being built: the changelog has its
# section, the man page's title line names it, and the README names no
# other (it is written without version numbers: a release changes no line
# of it).  The Windows README takes the version from the build.
# Run as: cmake -DSOURCE=... -DVERSION=1.2.3 -P docs_version_test.cmake

string(REPLACE "." "\\." version "${VERSION}")
set(wrong)

file(STRINGS "${SOURCE}/CHANGELOG.md" sections REGEX "^## ")
list(GET sections 0 newest)
if(NOT newest MATCHES "^## ${version} \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
    list(APPEND wrong "CHANGELOG.md's newest section is \"${newest}\", not \"## ${VERSION} (date)\"")
endif()

file(STRINGS "${SOURCE}/docs/grade-average.1" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"grade-average ${version}\"")
    list(APPEND wrong "docs/grade-average.1's title line names another version: ${title}")
endif()

foreach(text IN ITEMS README.md docs/README-Windows.txt docs/DEVELOPING.md docs/RELEASING.md)
    file(STRINGS "${SOURCE}/${text}" lines REGEX "[0-9]+\\.[0-9]+\\.[0-9]+")
    foreach(line IN LISTS lines)
        string(REGEX MATCHALL "[0-9]+\\.[0-9]+\\.[0-9]+" named "${line}")
        foreach(other IN LISTS named)
            if(NOT other STREQUAL VERSION)
                list(APPEND wrong "${text} names version ${other}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(wrong)
    list(JOIN wrong "\n" wrong)
    message(FATAL_ERROR "${wrong}")
endif()
message("CHANGELOG.md, the man page and the READMEs are for ${VERSION}")
