#include <iostream>

#include "console_pause.h"
#include "grade_dialogue.h"

#ifndef _WIN32
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What the program was handed must not change what it does.  A reader that
// has gone away, or a file size limit, would end the program by a signal at
// the first write: write failures are ignored instead, as on a full disk,
// and the exit status stays 0.  A descriptor left non-blocking (by a program
// that crashed, say; the mode belongs to the open file, so it is inherited)
// would fail a read before the user has typed and drop output that does not
// fit at once: the streams need blocking descriptors, as shells make a
// terminal before they start a program.
void set_up_process()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) != 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

} // namespace
#endif

int main()
{
#ifndef _WIN32
    set_up_process();
#endif
    // The streams get buffers of their own instead of going through C stdio
    // one character per call: the grade reader takes a character at a time,
    // and a long grade would otherwise cost ten times as much.  The program
    // uses no C stdio, so nothing can interleave.
    std::ios::sync_with_stdio(false);
    // std::cin is tied to std::cout, so each prompt is flushed before the
    // program waits for the grade.
    grade_dialogue(std::cin, std::cout);
    hold_console();
    return 0;
}
