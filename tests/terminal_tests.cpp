// The program on a real pseudo-terminal: prompts that show before anything
// is typed, and the pause that holds the console until a key is pressed.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "expected_texts.h"
#include "process_table.h"
#include "program_runner.h"
#include "terminal_session.h"

namespace {

using namespace std::chrono_literals;

const std::string pause_text = PAUSE_TEXT;

// Bracketed paste: the program asks the terminal to mark pastes during the
// wait, and a terminal that does puts the markers around each paste.
const std::string paste_marking_on = "\x1b[?2004h";
const std::string paste_marking_off = "\x1b[?2004l";
const std::string paste_start = "\x1b[200~";
const std::string paste_end = "\x1b[201~";

// Types the three grades one at a time, each only once its prompt shows.
testing::AssertionResult answer_prompts(Terminal& t)
{
    const char* answers[] = {"90\n", "85\n", "77\n"};
    for (int n = 1; n <= 3; n++) {
        const std::string prompt = prompt_for(n);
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
// paste: in pieces of 1 KiB, a few milliseconds apart (or as given).
testing::AssertionResult key_ends_pause(Terminal& t, std::string_view key, std::size_t piece = 1024,
                                        std::chrono::milliseconds gap = 5ms)
{
    if (auto shown = wait_for_text(t, pause_text); !shown)
        return shown;
    if (auto waiting = still_waiting(t, 300ms); !waiting)
        return waiting << ", at the pause";
    type_in_pieces(t, key, piece, gap);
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

// An interactive shell with job control on the terminal, as a user has.
testing::AssertionResult shell_started(Terminal& t)
{
    TerminalOptions shell;
    shell.shell = true;
    start_on_terminal(t, shell);
    if (auto prompt = wait_past(t, "$ "); !prompt)
        return prompt;
    // Job changes are reported at once, not at the next prompt.
    type_keys(t, "set -b\n");
    return wait_past(t, "$ ");
}

// The shell runs `command`, with the program in it, as its job (`t.job`);
// its grades are typed and the pause is shown (as `pause`, which may carry
// more than the text).
testing::AssertionResult shell_runs_to_the_pause(Terminal& t, const std::string& command,
                                                 const std::string& pause = pause_text)
{
    if (auto started = start_job(t, command); !started)
        return started;
    if (auto started = wait_past(t, prompt_for(1)); !started)
        return started;
    type_keys(t, "90 85 77\n");
    return wait_past(t, pause);
}

std::string quoted_program()
{
    return "'" + program_path() + "'";
}

// The shell's report that its job stopped ("Stopped"), which the tests take
// as the sign of the stop.  Bash 5.2 can miss a stop: while it prints its
// job notices before a prompt it holds SIGCHLD and does not look back, so a
// stop that lands then is reported only at the next SIGCHLD.  Where no
// report comes, the job's own state tells a program that did not stop (a
// fault of the program's) from a shell that did not say so; for the
// latter, the shell is nudged with the SIGCHLD it missed.  The second before
// the look is far longer than a stop takes, so that a job that was
// continued and stops again is seen stopped again, not still stopped.
testing::AssertionResult shell_reports_the_stop(Terminal& t)
{
    if (wait_for_text(t, "Stopped", 1000ms))
        return wait_past(t, "Stopped");
    if (const char state = process_state(t.job); state != 'T')
        return testing::AssertionFailure() << "the program did not stop: its state is '" << state
                                           << "'; the screen: \"" << t.screen << '"';
    kill(t.pid, SIGCHLD);
    return wait_past(t, "Stopped");
}

// From an interactive shell, as a user runs it: the program started, its
// grades typed, and stopped from outside at the pause, by SIGTSTP (which
// the program sees) or SIGSTOP (which it cannot).
testing::AssertionResult stopped_at_the_pause(Terminal& t, int stop = SIGTSTP)
{
    if (auto shell = shell_started(t); !shell)
        return shell;
    if (auto paused = shell_runs_to_the_pause(t, quoted_program()); !paused)
        return paused;
    kill(t.job, stop);
    return shell_reports_the_stop(t);
}

// At the pause, run from the shell: the terminal is in raw mode, the program
// waits, and one key ends it with status 0, back at the shell's prompt.
testing::AssertionResult key_returns_to_the_shell(Terminal& t)
{
    if (!in_raw_mode(t))
        return testing::AssertionFailure() << "at the pause, the terminal is not in raw mode";
    if (auto waiting = still_waiting(t, 300ms); !waiting)
        return waiting << ", at the pause";
    type_keys(t, "k");
    if (auto prompt = wait_past(t, "$ "); !prompt)
        return prompt;
    type_keys(t, "echo status=$?\n");
    return wait_for_text(t, "status=0");
}

// Brought back with fg, the stopped program shows the pause again with the
// terminal in raw mode, and one key ends it with status 0.
testing::AssertionResult fg_returns_to_the_pause(Terminal& t)
{
    type_keys(t, "fg\n");
    if (auto paused = wait_past(t, pause_text); !paused)
        return paused;
    return key_returns_to_the_shell(t);
}

TEST(Terminal, WholeSessionAsTheUserSeesIt)
{
    Terminal t;
    start_on_terminal(t);
    const termios before = terminal_settings(t);
    ASSERT_TRUE(answer_prompts(t));
    ASSERT_TRUE(key_ends_pause(t, "q"));
    // The key is not echoed, and the pause ends its line.
    EXPECT_EQ(t.screen, prompt_for(1) + "90\r\n" + prompt_for(2) + "85\r\n" + prompt_for(3) +
                            "77\r\n" + report_line("84.00 B") + "\r\n" + pause_text + "\r\n");
    EXPECT_TRUE(same_settings(terminal_settings(t), before));
}

// End of input at the first prompt fails every read, but the terminal is
// still there, and the pause still waits for a key.
TEST(Terminal, EndOfInputAtAPromptStillPauses)
{
    Terminal t;
    start_on_terminal(t);
    ASSERT_TRUE(wait_for_text(t, prompt_for(1)));
    type_keys(t, "\x04");
    ASSERT_TRUE(wait_for_text(t, pause_text));
    EXPECT_EQ(t.screen, PROMPTS + report_line("0.00 F") + "\r\n" + pause_text);
    ASSERT_TRUE(key_ends_pause(t, "k"));
}

TEST(Terminal, KeysTypedAheadDoNotEndThePause)
{
    Terminal t;
    start_on_terminal(t);
    type_keys(t, "90 85 77\nxyz\nabc");
    ASSERT_TRUE(key_ends_pause(t, " "));
}

// Killed during the pause, the program leaves the terminal as it found it.
struct NamedSignal {
    const char* name;
    int number;
};

void PrintTo(const NamedSignal& signal, std::ostream* os)
{
    *os << signal.name;
}

class SignalDuringThePause : public testing::TestWithParam<NamedSignal> {};

TEST_P(SignalDuringThePause, RestoresTheTerminal)
{
    const int signal_number = GetParam().number;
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

INSTANTIATE_TEST_SUITE_P(
    Terminal, SignalDuringThePause,
    testing::Values(NamedSignal{"SIGTERM", SIGTERM}, NamedSignal{"SIGHUP", SIGHUP},
                    NamedSignal{"SIGINT", SIGINT}, NamedSignal{"SIGQUIT", SIGQUIT}),
    [](const testing::TestParamInfo<NamedSignal>& param) { return std::string(param.param.name); });

// Run from an interactive shell with job control, as a user runs it, and
// stopped from outside during the pause: by SIGTSTP, which the program sees
// and answers by giving the shell the terminal, or by SIGSTOP, which no
// handler sees, so that bash puts its own settings back meanwhile.  Brought
// back with fg, it takes the terminal again (raw mode), shows the pause
// again, and one key, not echoed, still ends it.
class StopThenFg : public testing::TestWithParam<NamedSignal> {};

TEST_P(StopThenFg, KeepsTheOneKeyWait)
{
    Terminal t;
    ASSERT_TRUE(stopped_at_the_pause(t, GetParam().number));
    ASSERT_TRUE(fg_returns_to_the_pause(t));
    EXPECT_TRUE(wait_until_gone(t.job));
}

INSTANTIATE_TEST_SUITE_P(Terminal, StopThenFg,
                         testing::Values(NamedSignal{"SIGTSTP", SIGTSTP},
                                         NamedSignal{"SIGSTOP", SIGSTOP}),
                         [](const testing::TestParamInfo<NamedSignal>& param) {
                             return std::string(param.param.name);
                         });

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
    ASSERT_TRUE(shell_reports_the_stop(t));
    ASSERT_TRUE(fg_returns_to_the_pause(t));
}

// Stopped by SIGSTOP, which no handler sees, and continued in the
// background, the program must not count its failed read of the terminal
// as the key, nor flush the terminal or change its settings under the
// shell's line editor: it stops again, and what is typed next reaches the
// shell whole.  fg brings it back to the pause.
struct Resume {
    const char* name;
    const char* command;
};

void PrintTo(const Resume& resume, std::ostream* os)
{
    *os << resume.command;
}

class SigstopThenResumed : public testing::TestWithParam<Resume> {};

TEST_P(SigstopThenResumed, LeavesTheShellAlone)
{
    Terminal t;
    ASSERT_TRUE(stopped_at_the_pause(t, SIGSTOP));
    type_keys(t, std::string(GetParam().command) + "\n");
    ASSERT_TRUE(shell_reports_the_stop(t));
    type_keys(t, "echo shell-still-works\n");
    ASSERT_TRUE(wait_past(t, "echo shell-still-works\r\n"));
    ASSERT_TRUE(wait_past(t, "shell-still-works\r\n"));
    ASSERT_TRUE(fg_returns_to_the_pause(t));
}

INSTANTIATE_TEST_SUITE_P(Terminal, SigstopThenResumed,
                         testing::Values(Resume{"by_bg", "bg"},
                                         Resume{"by_SIGCONT", "kill -CONT %1"}),
                         [](const testing::TestParamInfo<Resume>& param) {
                             return std::string(param.param.name);
                         });

// Started from the shell where the program finds its terminal in an odd
// place, the wait still works, and one key ends it with status 0: with more
// than FD_SETSIZE (1024) descriptors open, so that it opens the terminal
// above 1023; and without a controlling terminal (setsid, with standard
// input opened on the terminal read-only), so that the pause text goes to
// standard output, which is the same terminal.
struct Start {
    const char* name;
    const char* command; // PROGRAM stands for the program, quoted
    rlim_t files_needed;
};

void PrintTo(const Start& start, std::ostream* os)
{
    *os << start.name;
}

class TheWaitWherever : public testing::TestWithParam<Start> {};

TEST_P(TheWaitWherever, TheTerminalIs)
{
    const Start& start = GetParam();
    rlimit files;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max < start.files_needed)
        GTEST_SKIP() << "the hard limit on open files is below " << start.files_needed << " here";
    std::string command = start.command;
    command.replace(command.find("PROGRAM"), std::strlen("PROGRAM"), quoted_program());
    Terminal t;
    ASSERT_TRUE(shell_started(t));
    ASSERT_TRUE(shell_runs_to_the_pause(t, command));
    ASSERT_TRUE(key_returns_to_the_shell(t));
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TheWaitWherever,
    testing::Values(
        Start{"with_a_terminal_descriptor_above_1023",
              "(ulimit -n 2048 && for fd in {3..1100}; do eval \"exec $fd</dev/null\"; done && "
              "exec PROGRAM)",
              2048},
        Start{"without_a_controlling_terminal", "setsid -w PROGRAM < $(tty)", 0}),
    [](const testing::TestParamInfo<Start>& param) { return std::string(param.param.name); });

// With output through a pipe (grade-average | tee log), the report reaches
// the screen through the pipe's reader, the pause text straight from the
// program: the report must still come first, every time, here with a
// reader that takes a tenth of a second to start reading.  A reader that
// never reads holds the pause text back only a moment.
TEST(Terminal, PipedOutputShowsTheReportBeforeThePause)
{
    Terminal t;
    ASSERT_TRUE(shell_started(t));
    for (int run = 1; run <= 3; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The grades are typed ahead, so that the report is in the pipe
        // long before the reader starts.
        ASSERT_TRUE(start_job(t, quoted_program() + " | (sleep 0.1; cat)", "90 85 77\n"));
        ASSERT_TRUE(wait_for_text(t, pause_text));
        const std::size_t pause = t.screen.find(pause_text);
        EXPECT_NE(t.screen.rfind(report_line("84.00 B") + "\r\n", pause), std::string::npos)
            << "the pause text came before the report: " << t.screen;
        ASSERT_TRUE(wait_past(t, pause_text));
        ASSERT_TRUE(key_returns_to_the_shell(t));
        ASSERT_TRUE(wait_past(t, "status=0"));
    }

    const auto typed = std::chrono::steady_clock::now();
    ASSERT_TRUE(start_job(t, quoted_program() + " | sleep 5", "90 85 77\n"));
    ASSERT_TRUE(wait_for_text(t, pause_text));
    EXPECT_LT(std::chrono::steady_clock::now() - typed, 2s)
        << "a reader that never reads held the pause back";
}

// Without a controlling terminal, another process may read the same
// terminal and take the byte that woke the wait.  The program must go back
// to waiting, never be left blocked in a read (the terminal's reads return
// at once during the wait: VMIN and VTIME are 0), and still end on the
// wait's signals.
TEST(Terminal, WaitWithoutAControllingTerminalNeverBlocksInRead)
{
    Terminal t;
    ASSERT_TRUE(shell_started(t));
    ASSERT_TRUE(shell_runs_to_the_pause(t, "setsid -w " + quoted_program() + " < $(tty)"));
    const std::vector<pid_t> setsid_children = children_of(t.job);
    ASSERT_EQ(setsid_children.size(), 1u);
    const pid_t program = setsid_children[0];

    const termios waiting = terminal_settings(t);
    EXPECT_EQ(waiting.c_cc[VMIN], 0);
    EXPECT_EQ(waiting.c_cc[VTIME], 0);
    // This test reads the terminal too, and takes what it can of the keys
    // typed now.  Its own descriptor does not block, for the program may
    // end by a key and give the terminal back its line mode meanwhile.
    const int rival = open(ptsname(t.master), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rival, 0);
    for (int key = 0; key < 5; key++) {
        type_keys(t, "k");
        char byte;
        pollfd fd = {rival, POLLIN, 0};
        if (poll(&fd, 1, 100) > 0 && read(rival, &byte, 1) < 0 && errno != EAGAIN)
            break;
    }
    close(rival);
    kill(program, SIGTERM);
    EXPECT_TRUE(wait_until_gone(program)) << "the program did not end on SIGTERM";
}

// A bracketed paste during the wait is dropped to its end marker, however
// slowly its pieces come (over ssh, 50 to 200 ms apart): none of its lines
// may reach the shell, which would run them.  The mode is turned on for the
// wait and off after it.
TEST(Terminal, SlowBracketedPasteIsDroppedWhole)
{
    for (auto interval : {60ms, 200ms}) {
        SCOPED_TRACE(std::to_string(interval.count()) + " ms between pieces");
        Terminal t;
        ASSERT_TRUE(shell_started(t));
        ASSERT_TRUE(shell_runs_to_the_pause(t, "TERM=xterm " + quoted_program(),
                                            paste_marking_on + pause_text));
        const std::string pieces[] = {paste_start + "echo pasted",
                                      "-line-ran\n",
                                      "echo pasted",
                                      "-line-ran\n",
                                      "echo pasted-line-ran\n" + paste_end.substr(0, 3),
                                      paste_end.substr(3)};
        for (const std::string& piece : pieces) {
            type_keys(t, piece);
            std::this_thread::sleep_for(interval);
        }
        ASSERT_TRUE(wait_past(t, paste_marking_off));
        ASSERT_TRUE(wait_past(t, "$ "));
        type_keys(t, "echo status=$?\n");
        ASSERT_TRUE(wait_for_text(t, "status=0"));
        EXPECT_EQ(t.screen.find("pasted-line-ran"), std::string::npos) << t.screen;
    }
}

// The bracketed-paste mode is turned off on every way out of the wait: a
// fatal signal and a stop too, not only a key.
TEST(Terminal, BracketedPasteIsTurnedOffOnEveryWayOut)
{
    const std::string on = paste_marking_on + pause_text;
    const std::string& off = paste_marking_off;
    {
        SCOPED_TRACE("SIGTERM");
        Terminal t;
        TerminalOptions xterm;
        xterm.term = "xterm";
        start_on_terminal(t, xterm);
        type_keys(t, "90 85 77\n");
        ASSERT_TRUE(wait_past(t, on));
        kill(t.pid, SIGTERM);
        ASSERT_TRUE(wait_for_exit(t));
        EXPECT_EQ(t.how.signal, SIGTERM) << describe(t.how);
        EXPECT_NE(t.screen.find(off), std::string::npos) << t.screen;
    }
    {
        SCOPED_TRACE("SIGTSTP");
        Terminal t;
        ASSERT_TRUE(shell_started(t));
        ASSERT_TRUE(shell_runs_to_the_pause(t, "TERM=xterm " + quoted_program(), on));
        kill(t.job, SIGTSTP);
        ASSERT_TRUE(wait_for_text(t, "Stopped"));
        EXPECT_LT(t.screen.find(off), t.screen.find("Stopped")) << t.screen;
    }
}

// A key that comes alone ends the wait then and there: a line typed a key
// at a time from 15 ms after it reaches the shell whole, and runs.
TEST(Terminal, LineTypedRightAfterALoneKeyReachesTheShell)
{
    Terminal t;
    ASSERT_TRUE(shell_started(t));
    ASSERT_TRUE(shell_runs_to_the_pause(t, quoted_program()));
    // A person's next key comes tens of milliseconds after the last: 40 ms
    // is well past the program's own window after a lone key (5 ms), on a
    // loaded machine too, and still a quick typist's pace.
    type_keys(t, "k");
    std::this_thread::sleep_for(40ms);
    type_in_pieces(t, "echo typed-$((6*7))\n", 1, 10ms);
    EXPECT_TRUE(wait_for_text(t, "typed-42\r\n"));
}

// A paste of `size` bytes whose every line, reaching the shell, would run.
std::string paste_of(std::size_t size)
{
    const std::string line = "echo pasted-line-ran\n";
    std::string paste;
    while (paste.size() + line.size() <= size)
        paste += line;
    return paste;
}

// A paste of `size` bytes that ends with a line the shell would run.
std::string paste_ending_in_a_line(std::size_t size)
{
    const std::string line = "touch pasted\n";
    return std::string(size - line.size(), '#') + line;
}

// How the program is started: directly, as the session leader of its
// terminal, or from an interactive bash, which reads what follows.
enum class Started { directly, from_bash };

// What ends the wait, and how it arrives: in writes of `piece` bytes (all
// in one when 0), `gap` apart.
struct Arrival {
    const char* name;
    Started started;
    std::string keys;
    std::size_t piece = 0;
    std::chrono::milliseconds gap{0};
};

// Started directly: the key ends the wait with a normal exit, none of its
// bytes is left for whoever reads the terminal next, and the terminal is
// as it was.
testing::AssertionResult nothing_is_left_on_the_terminal(const Arrival& arrival)
{
    Terminal t;
    start_on_terminal(t);
    const termios before = terminal_settings(t);
    type_keys(t, "90 85 77\n");
    if (auto ended = key_ends_pause(t, arrival.keys, arrival.piece, arrival.gap); !ended)
        return ended;
    // Both checks are made and both faults told, as either can come alone.
    const int unread = unread_input(t);
    const bool settings_kept = same_settings(terminal_settings(t), before);
    if (unread == 0 && settings_kept)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    if (unread != 0)
        failure << unread << " bytes are left unread on the terminal; ";
    if (!settings_kept)
        failure << "the terminal's settings have changed";
    return failure;
}

// Started from bash: the next thing bash reads is what is typed after the
// program has ended.  As bash shows a line it has read: the line, and its
// paste mode turned off.
testing::AssertionResult nothing_reaches_bash(const Arrival& arrival)
{
    Terminal t;
    if (auto shell = shell_started(t); !shell)
        return shell;
    if (auto paused = shell_runs_to_the_pause(t, quoted_program()); !paused)
        return paused;
    type_in_pieces(t, arrival.keys, arrival.piece, arrival.gap);
    if (auto prompt = wait_past(t, "$ "); !prompt)
        return prompt;
    type_keys(t, "echo status=$?\n");
    if (auto status = wait_for_text(t, "status=0\r\n"); !status)
        return status;
    const std::string read = t.screen.substr(0, t.screen.find("status=0"));
    if (read != "echo status=$?\r\n" + paste_marking_off + "\r")
        return testing::AssertionFailure()
               << "bash read more than the next line: \"" << read << '"';
    return testing::AssertionSuccess();
}

// Any key ends the wait, those that would otherwise interrupt, suspend, end
// input or stop output too, and whatever comes with the key (the rest of an
// arrow or function key, a paste), in one write or in pieces, never reaches
// the shell, which would run a pasted line.
// One test a row, each with its own deadlines, side by side.
const Arrival arrivals[] = {
    {"letter", Started::directly, "x"},
    {"Enter", Started::directly, "\r"},
    {"Ctrl-C", Started::directly, "\x03"},
    {"Ctrl-Z", Started::directly, "\x1a"},
    {"Ctrl-D", Started::directly, "\x04"},
    {"Ctrl-S", Started::directly, "\x13"},
    {"Ctrl-Backslash", Started::directly, "\x1c"},
    {"Up arrow", Started::directly, "\x1b[A"},
    {"8 KiB paste in 1 KiB pieces 5 ms apart", Started::directly, paste_ending_in_a_line(8192),
     1024, 5ms},
    {"64 KiB paste in 1 KiB pieces 5 ms apart", Started::directly, paste_ending_in_a_line(65536),
     1024, 5ms},
    {"Up arrow, from bash", Started::from_bash, "\x1b[A"},
    {"F1, from bash", Started::from_bash, "\x1bOP"},
    {"F5, from bash", Started::from_bash, "\x1b[15~"},
    {"8 KiB paste in one write, from bash", Started::from_bash, paste_of(8192)},
    {"64 KiB paste in one write, from bash", Started::from_bash, paste_of(65536)},
    {"8 KiB paste in 1 KiB pieces 3 ms apart, from bash", Started::from_bash, paste_of(8192), 1024,
     3ms},
    {"64 KiB paste in 4 KiB pieces 3 ms apart, from bash", Started::from_bash, paste_of(65536),
     4096, 3ms},
    {"paste at 9600 baud, a byte a millisecond, from bash", Started::from_bash, paste_of(400), 1,
     1ms},
};

// A row's name as a test's: letters, digits and underscores.
std::string test_name_of(const char* name)
{
    std::string out;
    for (const char* c = name; *c != '\0'; c++) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            out += *c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    if (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

// Names the row in failure messages instead of dumping its keys.
void PrintTo(const Arrival& arrival, std::ostream* os)
{
    *os << arrival.name;
}

class WhatEndsTheWait : public testing::TestWithParam<Arrival> {};

TEST_P(WhatEndsTheWait, NeverReachesTheShell)
{
    const Arrival& arrival = GetParam();
    EXPECT_TRUE(arrival.started == Started::directly ? nothing_is_left_on_the_terminal(arrival)
                                                     : nothing_reaches_bash(arrival));
}

INSTANTIATE_TEST_SUITE_P(Terminal, WhatEndsTheWait, testing::ValuesIn(arrivals),
                         [](const testing::TestParamInfo<Arrival>& param) {
                             return test_name_of(param.param.name);
                         });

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

// A terminal that hangs up during the pause (its window closed) ends the
// program with status 0: the wait sees that the terminal is gone, rather
// than waiting, or spinning, on it.  Not the program's controlling
// terminal, and under nohup, so that no SIGHUP or SIGCONT comes with the
// hangup to tell it instead.
TEST(Terminal, TerminalHangingUpEndsTheWait)
{
    Terminal t;
    TerminalOptions alone;
    alone.ignore_sighup = true;
    alone.controlling = false;
    start_on_terminal(t, alone);
    type_keys(t, "90 85 77\n");
    ASSERT_TRUE(wait_for_text(t, pause_text));
    close(t.master);
    t.master = -1;
    ASSERT_TRUE(wait_for_exit(t));
    EXPECT_EQ(t.how.exit_code, 0) << describe(t.how);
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
    EXPECT_EQ(out, expected_dialogue("84.00 B"));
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
    EXPECT_EQ(t.screen, expected_dialogue("84.00 B", "\r\n"));
    EXPECT_TRUE(same_settings(terminal_settings(t), before));
}

} // namespace
