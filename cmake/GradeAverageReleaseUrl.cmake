# The address of the folder a release's files are published in
# (GRADE_AVERAGE_RELEASE_URL), which the winget manifests name each
# installer under: that address, a slash, the installer's name.  So it must
# be an https address of a folder whose path can take a name at its end:
# no query (?) or fragment (#), and nothing unencoded (a space is %20).
function(grade_average_check_release_url name url)
    set(path_character "[A-Za-z0-9._~!$&'()*+,;=:@/%-]")
    if(NOT url MATCHES "^https://")
        set(problem "must be an https:// address")
    elseif(url MATCHES "[?#]")
        set(problem "can have no query (?) or fragment (#): the installers' names go at its end")
    elseif(url MATCHES " ")
        set(problem "can have no space: write one as %20")
    elseif(NOT url MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/${path_character}*)?$"
            OR url MATCHES "%([^0-9A-Fa-f]|.[^0-9A-Fa-f]|.?$)")
        set(problem "is not an address: https://host/folder/, its path %-encoded")
    else()
        return()
    endif()
    message(FATAL_ERROR "${name} ${problem}; it is \"${url}\"")
endfunction()
