#pragma once

// The program, or an interactive shell, on a pseudo-terminal that the test
// holds the other end of, as a terminal emulator starts it.  Every wait has
// a deadline, and a program that has ended fails a wait for more output at
// once.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <termios.h>

#include "program_runner.h"

// The program on a pseudo-terminal that the test holds the other end of.
struct Terminal {
    int master = -1;
    int slave = -1;    // kept open, so the terminal outlives the program
    int out_pipe = -1; // the program's standard output, when redirected
    pid_t pid = -1;
    pid_t job = -1; // the job the shell started last (start_job), killed with it
    bool ended = false;
    Finished how;       // once ended
    std::string screen; // everything the program has written to it so far

    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();
};

enum class TerminalStdin { terminal, pipe };
enum class TerminalStdout { terminal, pipe };

struct TerminalOptions {
    TerminalStdin in = TerminalStdin::terminal;
    TerminalStdout out = TerminalStdout::terminal;
    std::string_view piped_input; // with TerminalStdin::pipe
    bool ignore_sighup = false;   // as nohup starts it
    bool controlling = true;      // the program's controlling terminal
    bool shell = false;           // an interactive bash with job control instead, prompt "$ "
    const char* term = "dumb";    // TERM for the program (the shell's is dumb)
};

// Starts the program (or the shell) as the session leader of a new terminal,
// as a terminal emulator starts a shell.  The program alone is then an
// orphaned process group, whose stops the system discards; tests of job
// control run it from the shell.
void start_on_terminal(Terminal& t, const TerminalOptions& options = {});

// Reads the terminal until `text` has appeared on it, within the deadline
// or within `limit`.
testing::AssertionResult wait_for_text(Terminal& t, std::string_view text);
testing::AssertionResult wait_for_text(Terminal& t, std::string_view text,
                                       std::chrono::milliseconds limit);

// The program is still running and writes nothing new during `period`: it
// is waiting for the user.
testing::AssertionResult still_waiting(Terminal& t, std::chrono::milliseconds period);

void type_keys(Terminal& t, std::string_view keys);

// Types `text` in writes of `piece` bytes (all of it in one when 0), `gap`
// apart: a person typing is pieces of 1 a few milliseconds apart, a
// terminal emulator's paste pieces of 1 to 4 KiB.
void type_in_pieces(Terminal& t, std::string_view text, std::size_t piece,
                    std::chrono::milliseconds gap);

// At an interactive shell's prompt (TerminalOptions::shell), types
// `command`, a line end and `typed_ahead`, and waits for the job that the
// command starts to take the terminal from the shell; the job is then
// `t.job`, and ends with the terminal.
testing::AssertionResult start_job(Terminal& t, std::string_view command,
                                   std::string_view typed_ahead = {});

// Waits for the program to end, and reaps it.
testing::AssertionResult wait_for_exit(Terminal& t);

// Waits for the program to stop (after SIGTSTP, say).
testing::AssertionResult wait_for_stop(Terminal& t);

// Everything the program wrote to its redirected standard output, up to
// its end.
testing::AssertionResult read_out_pipe(Terminal& t, std::string& text);

// The process group in the terminal's foreground: the job the shell runs.
pid_t foreground_job(const Terminal& t);

// The bytes typed on the terminal that nobody has read.
int unread_input(const Terminal& t);

termios terminal_settings(const Terminal& t);
bool same_settings(const termios& a, const termios& b);
