// What the Windows program's stack protector does, from a program built
// with the same flags and the same guard (src/stack_guard_windows.cpp):
//
//   stack_guard_probe guard       prints this run's guard, in hex
//   stack_guard_probe fill N      writes N bytes into a 16-byte buffer on
//                                 the stack; past 16, the protector must
//                                 end the program before it returns

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" std::uintptr_t
    __stack_chk_guard; // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// Not inlined, so that it has a frame of its own with the buffer in it.
// The count comes from the command line, and the writes go through a
// pointer the compiler cannot follow, so that it neither sees the overrun
// coming nor bounds the loop by the buffer's size.
__attribute__((noinline)) int fill(long count)
{
    char buffer[16];
    char* volatile start = buffer;
    for (long i = 0; i < count; i++)
        start[i] = 'x';
    return start[0];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "guard") == 0) {
        std::printf("guard %llx\n", static_cast<unsigned long long>(__stack_chk_guard));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "fill") == 0) {
        const int first = fill(std::strtol(argv[2], nullptr, 10));
        std::printf("filled, and returned: %c\n", first);
        return 0;
    }
    std::fprintf(stderr, "usage: stack_guard_probe guard | fill N\n");
    return 2;
}
