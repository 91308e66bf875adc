// The stack protector's guard and its failure, for MinGW-w64 builds, in
// place of GCC's libssp.
//
// -fstack-protector-strong puts __stack_chk_guard in every frame that holds
// an array, and calls __stack_chk_fail when it has changed on return.
// libssp seeds the guard with CryptAcquireContext and CryptGenRandom, which
// load the crypto providers (about ten DLLs) and make up most of the
// program's start-up under Windows; RtlGenRandom loads advapi32, which the
// dialogue does not need either.  The guard is seeded here from what needs
// no DLL: the CPU's random number generator, where it has one, mixed with
// what Visual C++'s own runtime seeds its /GS guard from (the time, the
// process and thread, the performance counter, and where the stack lies,
// which ASLR moves).
//
// This file must not be protected itself: the seeding changes the guard
// under its own frame.  CMake builds it with -fno-stack-protector, and
// without -fstack-clash-protection, which GCC 12 cannot combine with a
// function that never returns on SEH targets.

#include <cstdint>

#include <cpuid.h>
#include <windows.h>

extern "C" {

// Set before main: libgcc's start-up runs constructors from a frame that is
// not protected, and no protected frame is live while this one runs.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the compiler's name
std::uintptr_t __stack_chk_guard;

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the compiler's name
[[noreturn]] void __stack_chk_fail()
{
    // The stack is not to be trusted: one constant text, written with one
    // system call, then the end that Visual C++'s own check has, which no
    // exception handler can intercept: __fastfail (int 0x29, the code in
    // ECX; MinGW's headers lack the intrinsic), and should the system not
    // know it, the process ended from outside its own code.
    static const char message[] = "*** stack smashing detected ***: terminated\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_unreachable();
}

} // extern "C"

namespace {

// RDRAND, which Intel CPUs have had since 2012 and AMD's since 2015: false
// where there is none.  It may fail for a moment when drawn from fast
// (Intel advises ten tries), and some AMD CPUs without their microcode
// update answer all ones, which is no answer.
__attribute__((target("rdrnd"))) bool cpu_random(std::uintptr_t& value)
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_RDRND) == 0)
        return false;
    for (int attempt = 0; attempt < 10; attempt++) {
#if defined(__x86_64__)
        unsigned long long drawn = 0;
        const bool done = __builtin_ia32_rdrand64_step(&drawn) != 0;
#else
        unsigned drawn = 0;
        const bool done = __builtin_ia32_rdrand32_step(&drawn) != 0;
#endif
        if (done && drawn != static_cast<decltype(drawn)>(~0ULL)) {
            value = static_cast<std::uintptr_t>(drawn);
            return true;
        }
    }
    return false;
}

// The first constructor of all (101 is the earliest a program may take).
__attribute__((constructor(101))) void seed_stack_guard()
{
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    std::uintptr_t guard =
        (static_cast<std::uintptr_t>(time.dwHighDateTime) << 16) ^ time.dwLowDateTime ^
        GetCurrentProcessId() ^ (static_cast<std::uintptr_t>(GetCurrentThreadId()) << 8) ^
        static_cast<std::uintptr_t>(counter.QuadPart) ^ reinterpret_cast<std::uintptr_t>(&counter);
    std::uintptr_t drawn = 0;
    if (cpu_random(drawn))
        guard ^= drawn;
    // A zero byte at the bottom stops a string overrun from copying the
    // guard over itself, as glibc's guard has.
    __stack_chk_guard = guard & ~static_cast<std::uintptr_t>(0xff);
}

} // namespace
