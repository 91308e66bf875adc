# What the hardening flags must have made of a Linux program, read from its
# headers: read-only relocations (GNU_RELRO), a stack that is not
# executable; where PIE, position-independent (ELF type DYN) with immediate
# binding (BIND_NOW); where asked, packed relocations (DT_RELR) and endbr64
# at main(); and no
# CET property note, for Debian 12's start files and libc.a lack it and the
# linker drops it (the README says so: a note would make it untrue).
# Run as: cmake -DREADELF=... -DOBJDUMP=... -DFILE=... -DPIE=ON|OFF
#   -DRELR=ON|OFF -DENDBR=ON|OFF -P elf_hardening_test.cmake

function(read_headers out)
    execute_process(COMMAND "${READELF}" -W ${ARGN} "${FILE}" OUTPUT_VARIABLE text
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${READELF} ${ARGN} ${FILE}: status ${status}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_headers(headers -h -l -d)
set(missing)
set(needs
    "a stack that is not executable|GNU_STACK( +0x[0-9a-f]+)+ +RW +"
    "read-only relocations (GNU_RELRO)|GNU_RELRO")
# A static program that is not PIE has no dynamic section, nor binding.
if(PIE)
    list(APPEND needs "position-independent (ELF type DYN)|Type: +DYN"
        "immediate binding (BIND_NOW)|\\(FLAGS\\) +BIND_NOW|Flags: NOW")
endif()
if(RELR)
    list(APPEND needs "packed relocations (DT_RELR)|\\(RELR\\)")
endif()
foreach(need IN LISTS needs)
    string(REPLACE "|" ";" need "${need}")
    list(POP_FRONT need what)
    list(JOIN need "|" pattern)
    if(NOT headers MATCHES "${pattern}")
        list(APPEND missing "${what}")
    endif()
endforeach()

read_headers(notes -n)
if(notes MATCHES "x86 feature:[^\n]*(IBT|SHSTK)")
    list(APPEND missing "no CET property note (there is one now: docs/DEVELOPING.md, Hardening, must say so)")
endif()
if(ENDBR)
    # GNU objdump and llvm-objdump name the option differently.
    set(only_main --disassemble=main)
    if(OBJDUMP MATCHES "llvm")
        set(only_main --disassemble-symbols=main)
    endif()
    execute_process(COMMAND "${OBJDUMP}" -d ${only_main} "${FILE}"
        OUTPUT_VARIABLE main_code RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT main_code MATCHES "endbr64")
        list(APPEND missing "endbr64 at main() (-fcf-protection)")
    endif()
endif()

if(missing)
    list(JOIN missing "; " missing)
    message(FATAL_ERROR "${FILE} lacks: ${missing}")
endif()
message("${FILE}: ${needs}")
