#include "console_pause.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <iterator>

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

// A POSIX shell has no "pause" command, so the wait is done here: a prompt on
// the terminal, then one key read with the terminal in raw mode.

namespace {

// Signals that end the program, and signals that stop it, during the wait.
const int wait_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU};

// The handler only notes which signal came.  The wait acts on it outside
// the handler: it gives the terminal its settings back, then dies of the
// signal or stops, and after a stop takes the terminal again.
volatile std::sig_atomic_t arrived = 0;

void note_signal(int signal_number)
{
    arrived = signal_number;
}

void write_text(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Waits up to `milliseconds` (forever when negative) for input on the
// terminal.  The wait's signals are blocked everywhere else, so one can only
// arrive in here, and none is lost between checking for it and sleeping.
bool input_arrives(int terminal, const sigset_t& open_mask, long milliseconds)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(terminal, &readable);
    timespec timeout = {milliseconds / 1000, milliseconds % 1000 * 1000000};
    return pselect(terminal + 1, &readable, nullptr, nullptr, milliseconds < 0 ? nullptr : &timeout,
                   &open_mask) > 0;
}

long milliseconds_since(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// The rest of what came with the key (an arrow's other bytes, the rest of a
// paste) is read and dropped until the terminal has been quiet for 40 ms,
// for at most a second: none of it may reach the shell, which would run a
// pasted line.  One key still ends the wait at once, as far as anyone can
// tell.
void drop_what_follows_the_key(int terminal, const sigset_t& open_mask)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char dropped[4096];
    while (milliseconds_since(start) < 1000 && input_arrives(terminal, open_mask, 40))
        if (read(terminal, dropped, sizeof dropped) <= 0)
            return;
}

// Gives the terminal its saved settings back, also from a background
// process group, where the change would otherwise stop the program with
// SIGTTOU.  TCSAFLUSH: whatever came in since the last read goes too.
void restore_terminal(int terminal, const termios& saved)
{
    sigset_t ttou;
    sigset_t mask;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &mask);
    tcsetattr(terminal, TCSAFLUSH, &saved);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// Raw mode: one byte ends the wait, whatever the key.  No line editing, no
// echo, and Ctrl-C, Ctrl-Z, Ctrl-D, Ctrl-S and Ctrl-Q arrive as plain bytes
// instead of acting on the terminal.  TCSAFLUSH drops keys typed before the
// prompt appears.  From a background process group the change raises
// SIGTTOU, which stops the program until it is in the foreground again: the
// signal is let through for it.
bool enter_raw_mode(int terminal, termios& saved, const sigset_t& blocked)
{
    if (tcgetattr(terminal, &saved) != 0)
        return false;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    sigset_t ttou_open = blocked;
    sigdelset(&ttou_open, SIGTTOU);
    sigprocmask(SIG_SETMASK, &ttou_open, nullptr);
    const bool entered = tcsetattr(terminal, TCSAFLUSH, &raw) == 0;
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    return entered;
}

// Acts on a signal that came during the wait, with the terminal restored: a
// fatal one ends the program as it would have, a stop stops it, and this
// returns once the program is continued.
void take_signal(int signal_number)
{
    struct sigaction own;
    sigaction(signal_number, nullptr, &own);
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    raise(signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
    sigaction(signal_number, &own, nullptr);
}

} // namespace

void hold_console()
{
    // With input from a pipe or a file nobody is there to press a key, and a
    // script must never hang here.
    if (!isatty(STDIN_FILENO))
        return;

    // The prompt goes to the terminal itself, not to standard output, so
    // that redirected output holds the dialogue and nothing else.  With no
    // descriptor left to open it, standard input's terminal serves.
    const int opened = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int terminal = opened >= 0 ? opened : STDIN_FILENO;

    // A signal that was ignored when the program started (nohup, say) stays
    // ignored.  The others are blocked except while the wait sleeps.
    struct sigaction previous[std::size(wait_signals)];
    struct sigaction note = {};
    note.sa_handler = note_signal;
    sigemptyset(&note.sa_mask);
    sigset_t handled;
    sigemptyset(&handled);
    for (std::size_t i = 0; i < std::size(wait_signals); i++) {
        sigaction(wait_signals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) {
            sigaction(wait_signals[i], &note, nullptr);
            sigaddset(&handled, wait_signals[i]);
        }
    }
    sigset_t open_mask;
    sigprocmask(SIG_BLOCK, &handled, &open_mask);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);

    for (bool key = false; !key;) {
        // A signal that came while the program was stopped (SIGHUP as the
        // terminal closed, say) is taken before the terminal is touched.
        arrived = 0;
        sigprocmask(SIG_SETMASK, &open_mask, nullptr);
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        termios saved;
        if (arrived == 0 && enter_raw_mode(terminal, saved, blocked)) {
            const char prompt[] = "Press any key to continue . . . ";
            write_text(terminal, prompt, sizeof prompt - 1);
            key = input_arrives(terminal, open_mask, -1);
            if (key) {
                char byte;
                if (read(terminal, &byte, 1) == 1)
                    drop_what_follows_the_key(terminal, open_mask);
            }
            restore_terminal(terminal, saved);
            write_text(terminal, "\n", 1);
        }
        if (arrived == 0)
            break;
        take_signal(arrived);
    }

    // A signal still pending now acts as it would have without the wait.
    for (std::size_t i = 0; i < std::size(wait_signals); i++)
        sigaction(wait_signals[i], &previous[i], nullptr);
    sigprocmask(SIG_SETMASK, &open_mask, nullptr);
    if (opened >= 0)
        close(opened);
}
