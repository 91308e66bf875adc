#pragma once

// Starts the built grade-average program as a child process, either on pipes
// or on a pseudo-terminal, so that tests see exactly what a user sees.

#include <chrono>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <termios.h>

// The program under test: GRADE_AVERAGE_PROGRAM in the environment, or the
// one this build made.  GRADE_AVERAGE_WRAPPER, when set, is a command that
// runs it (wine, for the Windows build).
std::string program_path();
bool program_is_wrapped();

enum class Input { pipe, file, closed };
enum class Output { pipe, closed, full_device };

struct Finished {
    std::string out;
    std::string err;
    int exit_code = -1; // when it exited
    int signal = 0;     // when a signal ended it
};

// Runs the program with `input` on standard input and waits for it to end.
Finished run_program(std::string_view input, Input in = Input::pipe, Output out = Output::pipe);

// The program on a pseudo-terminal that the test holds the other end of.
struct Terminal {
    int master = -1;
    int slave = -1;    // kept open, so the terminal outlives the program
    int out_pipe = -1; // the program's standard output, when redirected
    pid_t pid = -1;
    std::string screen; // everything the program has written to it so far

    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();
};

enum class TerminalStdin { terminal, pipe };
enum class TerminalStdout { terminal, pipe };

// Starts the program as the session leader of a new terminal.  With
// TerminalStdin::pipe, `piped_input` is its standard input instead.
void start_on_terminal(Terminal& t, TerminalStdin in = TerminalStdin::terminal,
                       TerminalStdout out = TerminalStdout::terminal,
                       std::string_view piped_input = {});

// Reads the terminal until `text` has appeared on it; false on timeout.
bool wait_for_text(Terminal& t, std::string_view text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

// True when the program is still running and has written nothing new
// during `period`: it is waiting for the user.
bool still_waiting(Terminal& t, std::chrono::milliseconds period);

void type_keys(Terminal& t, std::string_view keys);

// Waits for the program to end; false on timeout.
bool wait_for_exit(Terminal& t, Finished& how,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Everything the program wrote to its redirected standard output.
std::string read_out_pipe(Terminal& t);

termios terminal_settings(const Terminal& t);
bool same_settings(const termios& a, const termios& b);
