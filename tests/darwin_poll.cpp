// A stand-in for Darwin's poll(), preloaded (LD_PRELOAD) into the program
// as the poll-fallback build runs it: Darwin's poll "does not support
// devices" (its manual page, BUGS), and answers POLLNVAL at once for an
// entry that is a terminal, whatever else is watched.  Only in the program
// under test (its executable named grade-average): the tests' own harness
// and shell poll as Linux does.

// This file defines poll itself: the C library's fortified one, an inline
// definition in its header, must not be there too.
#undef _FORTIFY_SOURCE // NOLINT(bugprone-reserved-identifier): the C library's own switch

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace {

bool in_the_program()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const char* name = std::strrchr(path, '/');
    return std::strcmp(name != nullptr ? name + 1 : path, "grade-average") == 0;
}

} // namespace

extern "C" int poll(pollfd* fds, nfds_t nfds, int timeout)
{
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const auto linux_poll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    static const bool darwin = in_the_program();
    if (darwin) {
        int answered = 0;
        for (nfds_t i = 0; i < nfds; i++) {
            fds[i].revents = 0;
            if (fds[i].fd >= 0 && isatty(fds[i].fd) != 0) {
                fds[i].revents = POLLNVAL;
                answered++;
            }
        }
        if (answered > 0)
            return answered;
    }
    return linux_poll(fds, nfds, timeout);
}
