// The program on a real pseudo-terminal: prompts that show before anything
// is typed, and the pause that holds the console until a key is pressed.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "program_runner.h"

namespace {

using namespace std::chrono_literals;

const char pause_text[] = "Press any key to continue . . . ";

// Types the three grades one at a time, each only once its prompt shows.
void answer_prompts(Terminal& t)
{
    const char* answers[] = {"90\n", "85\n", "77\n"};
    for (int n = 1; n <= 3; n++) {
        std::string prompt = "Enter grade " + std::to_string(n) + ": ";
        ASSERT_TRUE(wait_for_text(t, prompt)) << t.screen;
        ASSERT_TRUE(still_waiting(t, 200ms)) << "went on without a grade: " << t.screen;
        type_keys(t, answers[n - 1]);
    }
}

// At the pause: the program must still be waiting, and `key` must end it
// with a normal exit.
void key_ends_pause(Terminal& t, std::string_view key)
{
    ASSERT_TRUE(wait_for_text(t, pause_text)) << t.screen;
    EXPECT_TRUE(still_waiting(t, 300ms)) << "did not wait for a key";
    type_keys(t, key);

    Finished how;
    ASSERT_TRUE(wait_for_exit(t, how)) << "still waiting after the key";
    EXPECT_EQ(how.signal, 0);
    EXPECT_EQ(how.exit_code, 0);
}

TEST(Terminal, WholeSessionAsTheUserSeesIt)
{
    Terminal t;
    start_on_terminal(t);
    const termios before = terminal_settings(t);
    answer_prompts(t);
    key_ends_pause(t, "q");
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
        key_ends_pause(t, key.bytes);
        EXPECT_TRUE(same_settings(terminal_settings(t), before));
    }
}

// End of input at the first prompt fails every read, but the terminal is
// still there, and the pause still waits for a key.
TEST(Terminal, EndOfInputAtAPromptStillPauses)
{
    Terminal t;
    start_on_terminal(t);
    ASSERT_TRUE(wait_for_text(t, "Enter grade 1: ")) << t.screen;
    type_keys(t, "\x04");
    ASSERT_TRUE(wait_for_text(t, pause_text)) << t.screen;
    EXPECT_EQ(t.screen, "Enter grade 1: Enter grade 2: Enter grade 3: "
                        "The average grade is: 0.00 F\r\n"
                        "Press any key to continue . . . ");
    key_ends_pause(t, "k");
}

TEST(Terminal, KeysTypedAheadDoNotEndThePause)
{
    Terminal t;
    start_on_terminal(t);
    type_keys(t, "90 85 77\nxyz\nabc");
    key_ends_pause(t, " ");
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
        ASSERT_TRUE(wait_for_text(t, pause_text)) << t.screen;
        EXPECT_FALSE(same_settings(terminal_settings(t), before)) << "not in raw mode";
        kill(t.pid, signal_number);

        Finished how;
        ASSERT_TRUE(wait_for_exit(t, how));
        EXPECT_EQ(how.signal, signal_number);
        EXPECT_TRUE(same_settings(terminal_settings(t), before));
    }
}

// Started under nohup, the program keeps ignoring SIGHUP during the pause.
TEST(Terminal, SignalIgnoredAtStartStaysIgnored)
{
    Terminal t;
    // An ignored signal stays ignored across fork and exec.
    signal(SIGHUP, SIG_IGN);
    start_on_terminal(t);
    signal(SIGHUP, SIG_DFL);
    type_keys(t, "90 85 77\n");
    ASSERT_TRUE(wait_for_text(t, pause_text)) << t.screen;
    kill(t.pid, SIGHUP);
    key_ends_pause(t, "k");
}

// The pause speaks to the terminal, so `grade-average > report.txt` keeps
// the file to the dialogue.
TEST(Terminal, PauseTextStaysOffRedirectedOutput)
{
    Terminal t;
    start_on_terminal(t, TerminalStdin::terminal, TerminalStdout::pipe);
    type_keys(t, "90 85 77\n");
    key_ends_pause(t, "k");
    EXPECT_EQ(read_out_pipe(t), "Enter grade 1: Enter grade 2: Enter grade 3: "
                                "The average grade is: 84.00 B\n");
}

// With input from a pipe nobody can press a key: no pause, no text.
TEST(Terminal, NoPauseWithPipedInput)
{
    Terminal t;
    start_on_terminal(t, TerminalStdin::pipe, TerminalStdout::terminal, "90 85 77\n");
    const termios before = terminal_settings(t);

    Finished how;
    ASSERT_TRUE(wait_for_exit(t, how, 10s)) << "waited: " << t.screen;
    EXPECT_EQ(how.exit_code, 0);
    EXPECT_EQ(t.screen, "Enter grade 1: Enter grade 2: Enter grade 3: "
                        "The average grade is: 84.00 B\r\n");
    EXPECT_TRUE(same_settings(terminal_settings(t), before));
}

} // namespace
