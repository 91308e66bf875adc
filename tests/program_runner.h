#pragma once

// Starts the built grade-average program as a child process on pipes or
// files, so that tests see exactly what a user sees, and waits for its end
// with a deadline.  tests/terminal_session.h starts it on a terminal.

#include <chrono>
#include <string>
#include <string_view>

// The program under test: GRADE_AVERAGE_PROGRAM in the environment, or the
// one this build made.  GRADE_AVERAGE_WRAPPER, when set, is a command that
// runs it (wine, or valgrind).
std::string program_path();

// The Windows build, run under Wine: its text mode ends lines with CR LF,
// its pause is the command interpreter's, and it has no POSIX descriptors.
bool program_is_windows_build();

// True when GRADE_AVERAGE_WRAPPER names a command that runs the program.
bool program_runs_through_wrapper();

// How long any one wait may last: generous for a program that needs
// milliseconds, and more so through a wrapper, which starts slowly.
std::chrono::milliseconds deadline();

enum class Input {
    pipe,
    file,
    closed,
    late_nonblocking_pipe, // non-blocking, and written only after a pause
};
enum class Output {
    pipe,
    closed,
    full_device,
    reader_gone,          // a pipe whose reading end is already closed
    file_over_size_limit, // a file, with a file size limit of 0
    nearly_full_nonblocking_pipe,
};

struct Finished {
    std::string out;
    std::string err;
    int exit_code = -1; // when it exited
    int signal = 0;     // when a signal ended it
    bool timed_out = false;
};

// What the tests see of a run's end, for messages.
std::string describe(const Finished& how);

// Runs the program with `input` on standard input and waits for it to end,
// killing it at the deadline.
Finished run_program(std::string_view input, Input in = Input::pipe, Output out = Output::pipe);
