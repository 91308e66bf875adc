# Makes the page: src/web/page.html with the terminal's style sheet and
# script, the page's script and the program put inside it.
# Run as: cmake -DSOURCE=src/web -DXTERM=<the @xterm/xterm package>
#   -DPROGRAM=<the page's program, .js> -DVERSION=... -DOUTPUT=... -P make-web-page.cmake

function(read_inlined variable file closing_tag)
    file(READ "${file}" text)
    # A source map is for a developer's tools, and would be one more file.
    string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*\n?$" "\n" text "${text}")
    string(TOLOWER "${text}" lower)
    string(FIND "${lower}" "</${closing_tag}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} holds </${closing_tag}, which would end the page's "
            "<${closing_tag}> that it is put in")
    endif()
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

read_inlined(XTERM_CSS "${XTERM}/css/xterm.css" style)
read_inlined(XTERM_JS "${XTERM}/lib/xterm.js" script)
read_inlined(PAGE_JS "${SOURCE}/page.js" script)
read_inlined(PROGRAM_JS "${PROGRAM}" script)
configure_file("${SOURCE}/page.html" "${OUTPUT}" @ONLY)
