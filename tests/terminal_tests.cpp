// The program on a real pseudo-terminal: prompts that show before anything
// is typed, and the pause that holds the console until a key is pressed.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "program_runner.h"

namespace {

using namespace std::chrono_literals;

const char pause_text[] = "Press any key to continue . . . ";

// Types the three grades one at a time, each only once its prompt shows.
testing::AssertionResult answer_prompts(Terminal& t)
{
    const char* answers[] = {"90\n", "85\n", "77\n"};
    for (int n = 1; n <= 3; n++) {
        const std::string prompt = "Enter grade " + std::to_string(n) + ": ";
        if (auto shown = wait_for_text(t, prompt); !shown)
            return shown;
        if (auto waiting = still_waiting(t, 200ms); !waiting)
            return waiting << ", at prompt " << n;
        type_keys(t, answers[n - 1]);
    }
    return testing::AssertionSuccess();
}

// At the pause: the program must still be waiting, and `key` must end it
// with a normal exit.  The key is typed as a terminal emulator sends a
// paste: in pieces of 1 KiB, a few milliseconds apart.
testing::AssertionResult key_ends_pause(Terminal& t, std::string_view key)
{
    if (auto shown = wait_for_text(t, pause_text); !shown)
        return shown;
    if (auto waiting = still_waiting(t, 300ms); !waiting)
        return waiting << ", at the pause";
    for (std::size_t at = 0; at < key.size(); at += 1024) {
        if (at > 0)
            std::this_thread::sleep_for(5ms);
        type_keys(t, key.substr(at, 1024));
    }
    if (auto ended = wait_for_exit(t); !ended)
        return ended << ", after the key";
    if (t.how.signal != 0 || t.how.exit_code != 0)
        return testing::AssertionFailure() << "the program " << describe(t.how);
    return testing::AssertionSuccess();
}

// Waits for `text`, then forgets the screen up to its end, so that the
// next wait sees only what comes after it.
testing::AssertionResult wait_past(Terminal& t, std::string_view text)
{
    auto shown = wait_for_text(t, text);
    if (shown)
        t.screen.erase(0, t.screen.find(text) + text.size());
    return shown;
}

bool in_raw_mode(const Terminal& t)
{
    return (terminal_settings(t).c_lflag & (ICANON | ECHO)) == 0;
}

// From an interactive shell with job control, as a user runs it: the
// program started, its grades typed, and stopped from outside at the pause.
testing::AssertionResult stopped_at_the_pause(Terminal& t)
{
    TerminalOptions shell;
    shell.shell = true;
    start_on_terminal(t, shell);
    if (auto prompt = wait_past(t, "$ "); !prompt)
        return prompt;
    // Job changes are reported at once, not at the next prompt.
    type_keys(t, "set -b\n");
    if (auto prompt = wait_past(t, "$ "); !prompt)
        return prompt;
    type_keys(t, "'" + program_path() + "'\n");
    if (auto started = wait_past(t, "Enter grade 1: "); !started)
        return started;
    type_keys(t, "90 85 77\n");
    if (auto paused = wait_past(t, pause_text); !paused)
        return paused;
    t.job = foreground_job(t);
    kill(t.job, SIGTSTP);
    return wait_past(t, "Stopped");
}

// Brought back with fg, the stopped program shows the pause again with the
// terminal in raw mode, and one key ends it with status 0.
testing::AssertionResult fg_returns_to_the_pause(Terminal& t)
{
    type_keys(t, "fg\n");
    if (auto paused = wait_past(t, pause_text); !paused)
        return paused;
    if (!in_raw_mode(t))
        return testing::AssertionFailure() << "back at the pause, the terminal is not in raw mode";
    if (auto waiting = still_waiting(t, 300ms); !waiting)
        return waiting << ", back at the pause";
    type_keys(t, "k");
    if (auto prompt = wait_past(t, "$ "); !prompt)
        return prompt;
    type_keys(t, "echo status=$?\n");
    return wait_for_text(t, "status=0");
}

TEST(Terminal, WholeSessionAsTheUserSeesIt)
{
    Terminal t;
    start_on_terminal(t);
    const termios before = terminal_settings(t);
    ASSERT_TRUE(answer_prompts(t));
    ASSERT_TRUE(key_ends_pause(t, "q"));
    // The key is not echoed, and the pause ends its line.
    EXPECT_EQ(t.screen, "Enter grade 1: 90\r\n"
                        "Enter grade 2: 85\r\n"
                        "Enter grade 3: 77\r\n"
                        "The average grade is: 84.00 B\r\n"
                        "Press any key to continue . . . \r\n");
    EXPECT_TRUE(same_settings(terminal_settings(t), before));
}

struct Key {
    const char* name;
    const char* bytes;
};

// Keys that would otherwise interrupt, suspend, end input or stop output
// just end the wait, and the program exits normally.
TEST(Terminal, AnyKeyEndsThePause)
{
    const Key keys[] = {
        {"letter", "x"},    {"Enter", "\r"},    {"Ctrl-C", "\x03"},  {"Ctrl-Z", "\x1a"},
        {"Ctrl-D", "\x04"}, {"Ctrl-S", "\x13"}, {"Ctrl-\\", "\x1c"}, {"Up arrow", "\x1b[A"},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        Terminal t;
        start_on_terminal(t);
        const termios before = terminal_settings(t);
        type_keys(t, "90 85 77\n");
        ASSERT_TRUE(key_ends_pause(t, key.bytes));
        EXPECT_TRUE(same_settings(terminal_settings(t), before));
        // None of the key's bytes is left for the shell.
        EXPECT_EQ(unread_input(t), 0);
    }
}

// End of input at the first prompt fails every read, but the terminal is
// still there, and the pause still waits for a key.
TEST(Terminal, EndOfInputAtAPromptStillPauses)
{
    Terminal t;
    start_on_terminal(t);
    ASSERT_TRUE(wait_for_text(t, "Enter grade 1: "));
    type_keys(t, "\x04");
    ASSERT_TRUE(wait_for_text(t, pause_text));
    EXPECT_EQ(t.screen, "Enter grade 1: Enter grade 2: Enter grade 3: "
                        "The average grade is: 0.00 F\r\n"
                        "Press any key to continue . . . ");
    ASSERT_TRUE(key_ends_pause(t, "k"));
}

TEST(Terminal, KeysTypedAheadDoNotEndThePause)
{
    Terminal t;
    start_on_terminal(t);
    type_keys(t, "90 85 77\nxyz\nabc");
    ASSERT_TRUE(key_ends_pause(t, " "));
}

// A paste that ends the wait is dropped whole: a line in it must not reach
// the shell, which would run it.
TEST(Terminal, PasteDuringThePauseLeavesNothingForTheShell)
{
    for (std::size_t size : {std::size_t{8192}, std::size_t{65536}}) {
        SCOPED_TRACE(std::to_string(size) + " bytes pasted");
        Terminal t;
        start_on_terminal(t);
        const termios before = terminal_settings(t);
        type_keys(t, "90 85 77\n");
        const std::string line = "touch pasted\n";
        const std::string paste = std::string(size - line.size(), '#') + line;
        ASSERT_TRUE(key_ends_pause(t, paste));
        EXPECT_EQ(unread_input(t), 0);
        EXPECT_TRUE(same_settings(terminal_settings(t), before));
    }
}

// Killed during the pause, the program leaves the terminal as it found it.
TEST(Terminal, SignalsDuringThePauseRestoreTheTerminal)
{
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        Terminal t;
        start_on_terminal(t);
        const termios before = terminal_settings(t);
        type_keys(t, "90 85 77\n");
        ASSERT_TRUE(wait_for_text(t, pause_text));
        EXPECT_TRUE(in_raw_mode(t));
        kill(t.pid, signal_number);

        ASSERT_TRUE(wait_for_exit(t));
        EXPECT_EQ(t.how.signal, signal_number) << describe(t.how);
        EXPECT_TRUE(same_settings(terminal_settings(t), before));
    }
}

// Run from an interactive shell with job control, as a user runs it, and
// stopped from outside during the pause, the program gives the shell the
// terminal.  Brought back with fg, it takes the terminal again, shows the
// pause again, and one key still ends it.
TEST(Terminal, StopAndContinueKeepTheOneKeyWait)
{
    Terminal t;
    ASSERT_TRUE(stopped_at_the_pause(t));
    ASSERT_TRUE(fg_returns_to_the_pause(t));
    EXPECT_TRUE(wait_until_gone(t.job));
}

// SIGHUP and SIGCONT sent to the stopped program end it, although by then
// it is in the background, where it may not touch the terminal.
TEST(Terminal, HangupWhileStoppedEndsTheProgram)
{
    Terminal t;
    ASSERT_TRUE(stopped_at_the_pause(t));
    kill(t.job, SIGHUP);
    kill(t.job, SIGCONT);
    ASSERT_TRUE(wait_until_gone(t.job));
    type_keys(t, "\n");
    EXPECT_TRUE(wait_for_text(t, "Hangup"));
}

// Continued in the background (bg), the program must not take the terminal
// from the shell: it stops again, and fg brings it back to the pause.
TEST(Terminal, ContinuedInTheBackgroundStopsAgain)
{
    Terminal t;
    ASSERT_TRUE(stopped_at_the_pause(t));
    type_keys(t, "bg\n");
    ASSERT_TRUE(wait_past(t, "Stopped"));
    ASSERT_TRUE(fg_returns_to_the_pause(t));
}

// Started under nohup, the program keeps ignoring SIGHUP during the pause.
TEST(Terminal, SignalIgnoredAtStartStaysIgnored)
{
    Terminal t;
    TerminalOptions nohup;
    nohup.ignore_sighup = true;
    start_on_terminal(t, nohup);
    type_keys(t, "90 85 77\n");
    ASSERT_TRUE(wait_for_text(t, pause_text));
    kill(t.pid, SIGHUP);
    ASSERT_TRUE(key_ends_pause(t, "k"));
}

// When the terminal device cannot be opened (no descriptor left, or, as
// here, no controlling terminal), the pause still waits, on standard
// input's terminal.
TEST(Terminal, PauseWithoutTheTerminalDevice)
{
    Terminal t;
    TerminalOptions not_controlling;
    not_controlling.controlling = false;
    start_on_terminal(t, not_controlling);
    const termios before = terminal_settings(t);
    type_keys(t, "90 85 77\n");
    ASSERT_TRUE(key_ends_pause(t, "k"));
    EXPECT_TRUE(same_settings(terminal_settings(t), before));
}

// The pause speaks to the terminal, so `grade-average > report.txt` keeps
// the file to the dialogue.
TEST(Terminal, PauseTextStaysOffRedirectedOutput)
{
    Terminal t;
    TerminalOptions redirected;
    redirected.out = TerminalStdout::pipe;
    start_on_terminal(t, redirected);
    type_keys(t, "90 85 77\n");
    ASSERT_TRUE(key_ends_pause(t, "k"));
    std::string out;
    ASSERT_TRUE(read_out_pipe(t, out));
    EXPECT_EQ(out, "Enter grade 1: Enter grade 2: Enter grade 3: "
                   "The average grade is: 84.00 B\n");
}

// With input from a pipe nobody can press a key: no pause, no text.
TEST(Terminal, NoPauseWithPipedInput)
{
    Terminal t;
    TerminalOptions piped;
    piped.in = TerminalStdin::pipe;
    piped.piped_input = "90 85 77\n";
    start_on_terminal(t, piped);
    const termios before = terminal_settings(t);

    ASSERT_TRUE(wait_for_exit(t));
    EXPECT_EQ(t.how.exit_code, 0) << describe(t.how);
    EXPECT_EQ(t.screen, "Enter grade 1: Enter grade 2: Enter grade 3: "
                        "The average grade is: 84.00 B\r\n");
    EXPECT_TRUE(same_settings(terminal_settings(t), before));
}

} // namespace
