# Compile options shared by every target of the project.
function(grade_average_target_options target)
    # ISO C++17 without GNU extensions: under -std=gnu++17 g++ would
    # contract float operations into FMA.
    set_target_properties(${target} PROPERTIES
        CXX_STANDARD 17
        CXX_STANDARD_REQUIRED ON
        CXX_EXTENSIONS OFF)

    if(MSVC)
        # /fp:precise: no contraction into FMA, no reassociation.
        target_compile_options(${target} PRIVATE /W4 /permissive- /fp:precise)
        # One C runtime for every target, or the link fails (LNK2038): the
        # static one for a static program, which then needs no runtime DLL.
        if(GRADE_AVERAGE_STATIC)
            set_target_properties(${target} PROPERTIES
                MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
        else()
            set_target_properties(${target} PROPERTIES
                MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>DLL")
        endif()
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wdouble-promotion
            # Each float operation is rounded on its own: no FMA contraction.
            -ffp-contract=off -fno-fast-math ${GRADE_AVERAGE_FLOAT_OPTIONS}
            ${GRADE_AVERAGE_SIZE_COMPILE_OPTIONS})
    endif()

    # Hardening, as checked in GradeAverageOptions.cmake, and position-
    # independent code (PIE for executables).
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE ${GRADE_AVERAGE_HARDENING_COMPILE_OPTIONS})
    target_link_options(${target} PRIVATE ${GRADE_AVERAGE_HARDENING_LINK_OPTIONS}
        ${GRADE_AVERAGE_REPRODUCIBLE_LINK_OPTIONS})

    # A WebAssembly program carries its .wasm inside (base64): node 20
    # fetches a separate one as a URL, which fails for a file.  Its exit
    # status is the program's, as a console program's is.
    if(EMSCRIPTEN)
        target_link_options(${target} PRIVATE -sSINGLE_FILE -sEXIT_RUNTIME)
    endif()

    if(GRADE_AVERAGE_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=${GRADE_AVERAGE_SANITIZE} -fno-sanitize-recover=all
            -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=${GRADE_AVERAGE_SANITIZE})
    endif()
endfunction()
