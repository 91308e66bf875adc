#pragma once

// The harness's one way to start a child, and its one way to wait: what
// tests/program_runner.cpp, tests/terminal_session.cpp and the test main
// share.  Not for the tests themselves, which use those files' headers.

#include <chrono>
#include <string>

#include <sys/types.h>

#include "program_runner.h"
#include "start_child.h"

// Throws with `what` and errno's text: a step of the harness itself failed.
[[noreturn]] void fail(const char* what);

// Close-on-exec pipes, closing, and descriptor flags.
void make_pipe(int fds[2]);
void close_fd(int& fd);
void set_flag(int fd, int flag);

int remaining_ms(std::chrono::steady_clock::time_point end);
std::chrono::steady_clock::time_point deadline_from_now();

// The one loop that waits: runs `step` until it returns true, or until
// `end`; false at the deadline.  Each step does its own waiting (a poll or a
// sleep of a few milliseconds), so the loop never spins.
template <typename Step> bool within(std::chrono::steady_clock::time_point end, Step step)
{
    while (!step())
        if (remaining_ms(end) == 0)
            return false;
    return true;
}

// Reads what `fd` has now; false at its end.
bool append_available(int fd, std::string& to);

// How a wait status says the child ended.
Finished decode(int status);

// The one place that starts the program (or, with `shell`, an interactive
// bash), through tests/start_child.cpp, as `setup` says; `term` is TERM for
// the program, instead of the test's.
pid_t spawn(ChildSetup setup, bool shell = false, const char* term = nullptr);

// Kills the program and whatever it started, and reaps it.
Finished kill_and_reap(pid_t pid);
