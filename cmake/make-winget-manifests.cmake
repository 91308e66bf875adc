# winget's manifests of a release, in the multi-file form of manifest
# schema 1.6.0: a version file, the default locale's and the installers'.
# Each installer (win64: x64, win32: x86) has an entry for each scope, with
# NSIS's switches (winget gives /S, then Custom, then /D= last), its address
# (the release's folder and its name) and its SHA-256.  The same installers
# give the same bytes.
#
# Run as: cmake -DPACKAGE=winget-package.cmake -DURL=https://.../ \
#   "-DINSTALLERS=a-win64.exe^^b-win32.exe" -DOUT=folder -P make-winget-manifests.cmake

include("${PACKAGE}")
include("${CMAKE_CURRENT_LIST_DIR}/GradeAverageReleaseUrl.cmake")
grade_average_check_release_url("the release's folder (URL)" "${URL}")
if(NOT URL MATCHES "/$")
    string(APPEND URL "/")
endif()
string(REPLACE "^^" ";" INSTALLERS "${INSTALLERS}")
include("${CMAKE_CURRENT_LIST_DIR}/exit-codes.cmake")
grade_average_read_exit_codes()
set(manifest_version 1.6.0)
set(head "# Made by cmake/make-winget-manifests.cmake.\n")
set(tail "ManifestVersion: ${manifest_version}\n")

# A YAML scalar, quoted: no text of ours can then be read as another type.
function(quoted text result)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${result} "\"${text}\"" PARENT_SCOPE)
endfunction()

foreach(name IN ITEMS IDENTIFIER VERSION PUBLISHER DISPLAY_NAME PRODUCT_CODE LICENSE
        COPYRIGHT SHORT_DESCRIPTION MONIKER)
    quoted("${${name}}" q_${name})
endforeach()
set(package "PackageIdentifier: ${q_IDENTIFIER}\nPackageVersion: ${q_VERSION}\n")

set(installers "")
foreach(installer IN LISTS INSTALLERS)
    if(NOT EXISTS "${installer}")
        message(FATAL_ERROR "no installer ${installer}")
    endif()
    get_filename_component(file "${installer}" NAME)
    if(file MATCHES "-win64\\.exe$")
        set(architecture x64)
    elseif(file MATCHES "-win32\\.exe$")
        set(architecture x86)
    else()
        message(FATAL_ERROR "${file} is not a win64 or win32 installer")
    endif()
    file(SHA256 "${installer}" sha256)
    string(TOUPPER "${sha256}" sha256)
    quoted("${URL}${file}" address)
    foreach(scope IN ITEMS user machine)
        set(switch /CurrentUser)
        if(scope STREQUAL machine)
            set(switch /AllUsers)
        endif()
        string(APPEND installers
            "- Architecture: ${architecture}\n"
            "  Scope: ${scope}\n"
            "  InstallerUrl: ${address}\n"
            "  InstallerSha256: ${sha256}\n"
            "  InstallerSwitches:\n"
            "    Silent: /S\n"
            "    SilentWithProgress: /S\n"
            "    InstallLocation: /D=<INSTALLPATH>\n"
            "    Custom: ${switch}\n")
    endforeach()
endforeach()

set(codes "")
foreach(code IN LISTS GRADE_AVERAGE_EXIT_CODES)
    string(APPEND codes "- InstallerReturnCode: ${code}\n"
        "  ReturnResponse: ${GRADE_AVERAGE_EXIT_${code}_RESPONSE}\n")
endforeach()

set(folder "${OUT}/${VERSION}")
file(REMOVE_RECURSE "${folder}")
file(WRITE "${folder}/${IDENTIFIER}.yaml" "${head}${package}"
    "DefaultLocale: en-US\n"
    "ManifestType: version\n${tail}")
file(WRITE "${folder}/${IDENTIFIER}.locale.en-US.yaml" "${head}${package}"
    "PackageLocale: en-US\n"
    "Publisher: ${q_PUBLISHER}\n"
    "PackageName: ${q_DISPLAY_NAME}\n"
    "Moniker: ${q_MONIKER}\n"
    "License: ${q_LICENSE}\n"
    "Copyright: ${q_COPYRIGHT}\n"
    "ShortDescription: ${q_SHORT_DESCRIPTION}\n"
    "ManifestType: defaultLocale\n${tail}")
# The installer removes every copy before it installs (UpgradeBehavior
# install), and its entry is the one the AppsAndFeaturesEntries name.
file(WRITE "${folder}/${IDENTIFIER}.installer.yaml" "${head}${package}"
    "InstallerType: nullsoft\n"
    "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
    "UpgradeBehavior: install\n"
    "ExpectedReturnCodes:\n${codes}"
    "AppsAndFeaturesEntries:\n"
    "- DisplayName: ${q_DISPLAY_NAME}\n"
    "  Publisher: ${q_PUBLISHER}\n"
    "  DisplayVersion: ${q_VERSION}\n"
    "  ProductCode: ${q_PRODUCT_CODE}\n"
    "Installers:\n${installers}"
    "ManifestType: installer\n${tail}")
message("winget manifests of ${IDENTIFIER} ${VERSION} in ${folder}")
