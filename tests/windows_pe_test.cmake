# What Windows needs of the .exe, read from its PE headers: the architecture
# it is for, the loader's protections (ASLR, DEP and, for 64 bits, high-
# entropy ASLR), and imports of KERNEL32 and msvcrt alone, which every
# Windows has and the C dialogue needs too (no libstdc++, libgcc, libssp or
# winpthread DLL, and no ADVAPI32: the stack protector's guard is seeded
# without it, src/stack_guard_windows.cpp).
# Run as: cmake -DOBJDUMP=... -DFILE=... -DBITS=64|32 -P windows_pe_test.cmake

execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${FILE}: status ${status}")
endif()
set(wrong)
set(format pei-x86-64)
set(flags DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA)
if(BITS EQUAL 32)
    set(format pei-i386)
    set(flags DYNAMIC_BASE NX_COMPAT)
endif()
if(NOT headers MATCHES "file format ${format}\n")
    list(APPEND wrong "not a ${BITS}-bit Windows program (${format})")
endif()
foreach(flag IN LISTS flags)
    if(NOT headers MATCHES "\n[ \t]*${flag}\n")
        list(APPEND wrong "lacks ${flag}")
    endif()
endforeach()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
    list(APPEND wrong "no import list")
endif()
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|msvcrt)\\.dll$")
        list(APPEND wrong "needs ${dll}")
    endif()
endforeach()
if(wrong)
    list(JOIN wrong "; " wrong)
    message(FATAL_ERROR "${FILE}: ${wrong}")
endif()
message("${FILE}: ${format}, ${flags}; imports ${imports}")
