// The console wait's signals, in process: a signal that ends the program
// must end it when a stop is noted with it, in whichever order the two were
// noted, for the terminal is given back once and the stop must not leave
// the program stopped with the ending signal still to come.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "posix_signals.h"

namespace {

using namespace std::chrono_literals;

struct Pair {
    int first;
    int second;
};

// In a child: the wait's signals caught, `first` noted, then `second`, then
// acted on.  Returns the child's status, or -1 when it did not end or stop
// within the deadline.
int status_after_noting(Pair pair)
{
    const pid_t child = fork();
    if (child == 0) {
        for (int s : {pair.first, pair.second})
            signal(s, SIG_DFL);
        const WaitSignals signals;
        if (!signals.caught())
            _exit(2);
        for (int s : {pair.first, pair.second}) {
            raise(s);
            signals.collect();
        }
        signals.act();
        _exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    while (waitpid(child, &status, WNOHANG | WUNTRACED) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        int reaped = 0;
        waitpid(child, &reaped, 0);
    }
    return status;
}

TEST(WaitSignals, AnEndingSignalWinsOverAStopInEitherOrder)
{
    const Pair pairs[] = {
        {SIGTSTP, SIGTERM}, {SIGTERM, SIGTSTP}, {SIGTTOU, SIGHUP},
        {SIGHUP, SIGTTIN},  {SIGTTIN, SIGINT},  {SIGQUIT, SIGTSTP},
    };
    for (const Pair& pair : pairs) {
        const int ending = pair.first == SIGTSTP || pair.first == SIGTTIN || pair.first == SIGTTOU
                               ? pair.second
                               : pair.first;
        SCOPED_TRACE(std::string(strsignal(pair.first)) + ", then " + strsignal(pair.second));
        const int status = status_after_noting(pair);
        ASSERT_NE(status, -1) << "the child neither ended nor stopped";
        EXPECT_FALSE(WIFSTOPPED(status)) << "stopped by " << strsignal(WSTOPSIG(status));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending)
            << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                  : std::string("ended otherwise"));
    }
}

} // namespace
