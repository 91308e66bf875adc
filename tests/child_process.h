#pragma once

// Runs the built program as a child process, with nothing but the system's
// own calls: POSIX ones on Linux and macOS, Win32 ones on Windows (natively,
// or under Wine), so that the checks built on it run wherever the program
// does.  Every wait has a deadline; a program still running at it is killed
// with everything it started.

#include <chrono>
#include <string>

using Clock = std::chrono::steady_clock;

struct Ended {
    bool in_time = false; // it ended before the deadline; else it was killed
    int exit_code = -1;
    std::string out;
    std::string err;
};

// The program with `input` on a pipe, which is closed once written (or once
// the program stops reading), and its standard output and error on pipes of
// their own.
Ended run_with_piped_input(const std::string& program, const std::string& input,
                           Clock::time_point deadline);

#ifndef _WIN32
#include <sys/types.h>

// The program as the only process of a session whose controlling terminal
// is a pseudo-terminal, with TERM=xterm-256color; `master` is the other end,
// which the check types on.
struct TerminalSession {
    int master = -1;
    pid_t pid = -1;
    bool ended = false;
    int exit_code = -1;
    std::string screen; // everything the program has written to the terminal
};

bool start_on_a_terminal(TerminalSession& session, const std::string& program);
void type_on_the_terminal(TerminalSession& session, const std::string& keys);
// Reads what the terminal shows until `text` ends it; false at the deadline.
bool wait_for_screen_to_end_with(TerminalSession& session, const std::string& text,
                                 Clock::time_point deadline);
// Reads what the terminal shows until the program ends or the deadline
// passes; true when it ended.
bool wait_for_the_end(TerminalSession& session, Clock::time_point deadline);
// Kills the program if it is still running, and closes the terminal.
void close_the_session(TerminalSession& session);
#endif
