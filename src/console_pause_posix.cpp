#include "console_pause.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE // ppoll, where the C library declares it only then
#endif

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// A POSIX shell has no "pause" command, so the wait is done here: a prompt on
// the terminal, then one key read with the terminal in raw mode.

namespace {

// Signals that end the program and signals that stop it, during the wait,
// and SIGCONT, which comes after any stop.
const int caught_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// The handlers only note what came.  The wait acts on it outside them: it
// gives the terminal its settings back, then dies of the signal or stops,
// and after a stop takes the terminal again.  A continue is noted apart from
// the other signals, for both come after a stop: SIGHUP and then SIGCONT
// must still end the program.
volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t continued = 0;

#if !GRADE_AVERAGE_HAVE_PPOLL
// Without ppoll (macOS), a handler also writes a byte to this pipe, which
// the wait's poll watches: a signal that comes just before the poll starts
// still wakes it.
int wake_up[2] = {-1, -1};
#endif

void wake_the_wait()
{
#if !GRADE_AVERAGE_HAVE_PPOLL
    const int saved_errno = errno;
    // A full pipe has woken the wait already.
    const ssize_t written = write(wake_up[1], "", 1);
    static_cast<void>(written);
    errno = saved_errno;
#endif
}

void note_signal(int signal_number)
{
    arrived = signal_number;
    wake_the_wait();
}

void note_continue(int)
{
    continued = 1;
    wake_the_wait();
}

struct CaughtSignals {
    struct sigaction previous[std::size(caught_signals)];
    sigset_t open_mask; // the program's own: the wait sleeps with it
    sigset_t blocked;   // with the caught signals blocked, everywhere else
};

// A signal that was ignored when the program started (nohup, say) stays
// ignored.  The others are noted by the handlers, and blocked except while
// the wait sleeps.
bool catch_signals(CaughtSignals& caught)
{
#if !GRADE_AVERAGE_HAVE_PPOLL
    if (pipe(wake_up) != 0)
        return false;
    for (int end : wake_up) {
        fcntl(end, F_SETFL, O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
#endif
    struct sigaction note = {};
    sigemptyset(&note.sa_mask);
    sigset_t handled;
    sigemptyset(&handled);
    for (std::size_t i = 0; i < std::size(caught_signals); i++) {
        note.sa_handler = caught_signals[i] == SIGCONT ? note_continue : note_signal;
        sigaction(caught_signals[i], nullptr, &caught.previous[i]);
        if (caught.previous[i].sa_handler != SIG_IGN) {
            sigaction(caught_signals[i], &note, nullptr);
            sigaddset(&handled, caught_signals[i]);
        }
    }
    sigprocmask(SIG_BLOCK, &handled, &caught.open_mask);
    sigprocmask(SIG_BLOCK, nullptr, &caught.blocked);
    return true;
}

// Gives the signals their actions back: one still pending now acts as it
// would have without the wait.
void release_signals(const CaughtSignals& caught)
{
    for (std::size_t i = 0; i < std::size(caught_signals); i++)
        sigaction(caught_signals[i], &caught.previous[i], nullptr);
    sigprocmask(SIG_SETMASK, &caught.open_mask, nullptr);
#if !GRADE_AVERAGE_HAVE_PPOLL
    close(wake_up[0]);
    close(wake_up[1]);
#endif
}

long milliseconds_since(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

void sleep_milliseconds(long milliseconds)
{
    const timespec interval = {milliseconds / 1000, milliseconds % 1000 * 1000000};
    nanosleep(&interval, nullptr);
}

void write_text(int fd, const char* text)
{
    for (std::size_t length = std::strlen(text); length > 0;) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// ---- The terminal's modes ----

// The program may read the terminal, flush it or change its settings only
// while its process group is the terminal's foreground group: from the
// background, that would take the shell's input and upset its line editor.
// A terminal that is not the program's controlling one has no foreground
// group for it, and serves.
bool in_foreground(int terminal)
{
    const pid_t foreground = tcgetpgrp(terminal);
    return foreground < 0 || foreground == getpgrp();
}

// Raw mode: one byte ends the wait, whatever the key.  No line editing, no
// echo, and Ctrl-C, Ctrl-Z, Ctrl-D, Ctrl-S and Ctrl-Q arrive as plain bytes
// instead of acting on the terminal.  A read never blocks (VMIN 0): another
// process reading the same terminal may take the byte that woke the wait.
// TCSAFLUSH drops keys typed before the prompt appears.  Should the program
// have been moved to the background meanwhile, the change raises SIGTTOU,
// which is let through to be noted.
bool enter_raw_mode(int terminal, const termios& saved, const sigset_t& blocked)
{
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    sigset_t ttou_open = blocked;
    sigdelset(&ttou_open, SIGTTOU);
    sigprocmask(SIG_SETMASK, &ttou_open, nullptr);
    const bool entered = tcsetattr(terminal, TCSAFLUSH, &raw) == 0;
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    return entered;
}

// Bracketed paste: a terminal that has the mode marks a paste with
// ESC [200~ before it and ESC [201~ after it, however long it takes to
// arrive.  Terminals without it ignore the request, and a dumb terminal is
// not sent it.
bool has_bracketed_paste()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

const char bracketed_paste_on[] = "\x1b[?2004h";
const char bracketed_paste_off[] = "\x1b[?2004l";

// Gives the terminal its saved settings back.  SIGTTOU is blocked, so that
// should the program have been moved to the background at this moment, the
// change is still made instead of stopping it.  TCSAFLUSH: whatever came in
// since the last read goes too.
void restore_terminal(int terminal, const termios& saved, int shown_on, bool bracketed)
{
    if (bracketed)
        write_text(shown_on, bracketed_paste_off);
    sigset_t ttou;
    sigset_t mask;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &mask);
    tcsetattr(terminal, TCSAFLUSH, &saved);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// Where the pause text can be written: the terminal device itself, or else
// standard output or standard error when it is standard input's terminal
// and open for writing (standard input itself is often read-only).  -1 when
// nothing can show it.
int writable_descriptor_on(int terminal)
{
    struct stat wanted;
    if (fstat(terminal, &wanted) != 0)
        return -1;
    for (int fd : {terminal, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat candidate;
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && isatty(fd) &&
            fstat(fd, &candidate) == 0 && candidate.st_rdev == wanted.st_rdev)
            return fd;
    }
    return -1;
}

// ---- Waiting ----

enum class Wake { input, signal, timeout, gone };

// Waits up to `milliseconds` (forever when negative) for input on the
// terminal, or for nothing but a signal when `terminal` is -1.  The wait's
// signals are blocked everywhere else, so one can only arrive in here, and
// none is lost between checking for it and sleeping.  poll, unlike select,
// has no limit on the descriptor's number.
Wake wait_for_input(int terminal, const sigset_t& open_mask, long milliseconds)
{
    pollfd watched[2] = {{terminal, POLLIN, 0}, {-1, POLLIN, 0}};
#if GRADE_AVERAGE_HAVE_PPOLL
    const timespec timeout = {milliseconds / 1000, milliseconds % 1000 * 1000000};
    const int ready = ppoll(watched, 1, milliseconds < 0 ? nullptr : &timeout, &open_mask);
#else
    watched[1].fd = wake_up[0];
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, &open_mask, &blocked);
    const int ready = poll(watched, 2, milliseconds < 0 ? -1 : static_cast<int>(milliseconds));
    const int poll_errno = errno;
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    errno = poll_errno;
    if (ready > 0 && watched[1].revents != 0) {
        char drained[64];
        while (read(wake_up[0], drained, sizeof drained) > 0) {
        }
        return Wake::signal;
    }
#endif
    if (ready < 0)
        return errno == EINTR ? Wake::signal : Wake::gone;
    if (ready == 0)
        return Wake::timeout;
    // A terminal that has hung up reports that instead of input.
    return (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? Wake::gone : Wake::input;
}

// Lets through the wait's signals that are pending, to be noted.
void collect_signals(const sigset_t& open_mask, const sigset_t& blocked)
{
    sigprocmask(SIG_SETMASK, &open_mask, nullptr);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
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

// Continued in the background: stop again, as a read from there would stop
// it, until the shell brings the program back.  The system discards that
// stop for a process group that no shell controls; the program then
// sleeps, still ending on the wait's signals, and looks again.
void stop_until_in_foreground(const sigset_t& open_mask)
{
    take_signal(SIGTTIN);
    wait_for_input(-1, open_mask, 250);
}

// Output to a pipe (grade-average | tee log) reaches the screen through the
// pipe's reader, while the pause text goes straight to the terminal.  Until
// the reader has taken the report, and a moment more for it to pass the
// report on, the text waits: a quarter of a second at most, for a reader that
// never reads.
void let_pipe_reader_catch_up()
{
    struct stat out;
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISFIFO(out.st_mode))
        return;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int unread = 0;
    while (ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0 &&
           milliseconds_since(start) < 250)
        sleep_milliseconds(2);
    if (unread == 0)
        sleep_milliseconds(20);
}

// Follows the bytes for a bracketed paste's markers, also when one is split
// between reads.
struct PasteMarkers {
    bool inside = false;
    int matched = 0;
};

void follow_paste_markers(PasteMarkers& paste, char c)
{
    const char* const marker = paste.inside ? "\x1b[201~" : "\x1b[200~";
    if (c == marker[paste.matched]) {
        if (++paste.matched == 6) {
            paste.inside = !paste.inside;
            paste.matched = 0;
        }
    } else {
        paste.matched = c == '\x1b' ? 1 : 0;
    }
}

// The rest of what came with the key (an arrow's other bytes, the rest of a
// paste) is read and dropped, none of it may reach the shell, which would
// run a pasted line.  A bracketed paste goes to its end marker however
// slowly it arrives (over ssh it comes in pieces), with up to 3 s of quiet
// between pieces.  Anything else goes until the terminal has been quiet
// for 40 ms, for at most a second, so that one key still ends the wait at
// once, as far as anyone can tell.
void drop_what_follows_the_key(int terminal, char key, const sigset_t& open_mask)
{
    PasteMarkers paste;
    follow_paste_markers(paste, key);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char dropped[4096];
    for (;;) {
        if (!paste.inside && milliseconds_since(start) >= 1000)
            return;
        if (wait_for_input(terminal, open_mask, paste.inside ? 3000 : 40) != Wake::input)
            return;
        const ssize_t count = read(terminal, dropped, sizeof dropped);
        if (count < 0)
            return;
        for (ssize_t i = 0; i < count; i++)
            follow_paste_markers(paste, dropped[i]);
    }
}

} // namespace

void hold_console()
{
    // With input from a pipe or a file nobody is there to press a key, and a
    // script must never hang here.
    if (!isatty(STDIN_FILENO))
        return;

    // The wait is on the controlling terminal itself, so that redirected
    // output holds the dialogue and nothing else.  With no descriptor left
    // to open it, or without a controlling terminal, standard input's
    // terminal serves, and the text goes where it can be written to that
    // terminal.  Where nothing can show it, nobody would know to press a
    // key: the program does not wait.
    const int opened = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int terminal = opened >= 0 ? opened : STDIN_FILENO;
    const int shown_on = opened >= 0 ? opened : writable_descriptor_on(STDIN_FILENO);
    const bool bracketed = has_bracketed_paste();
    CaughtSignals caught;
    if (shown_on < 0 || !catch_signals(caught)) {
        if (opened >= 0)
            close(opened);
        return;
    }
    const sigset_t& open_mask = caught.open_mask;
    const sigset_t& blocked = caught.blocked;

    termios saved;
    bool held = false;      // the terminal is in raw mode, `saved` is what it had
    bool shown = false;     // the pause text is on the screen since the last continue
    bool caught_up = false; // the pipe's reader has had its moment
    bool key = false;
    char first = '\0';
    while (!key) {
        // A signal that came while the program was stopped (SIGHUP as the
        // terminal closed, say) is taken before the terminal is touched.
        collect_signals(open_mask, blocked);
        if (arrived != 0) {
            if (held && in_foreground(terminal))
                restore_terminal(terminal, saved, shown_on, bracketed);
            held = false;
            shown = false;
            const int signal_number = arrived;
            arrived = 0;
            take_signal(signal_number);
            continue;
        }
        // Stopped by SIGSTOP, which no handler sees, the program may have
        // been continued anywhere, with its terminal's settings changed by
        // the shell: once in the foreground, it takes raw mode and shows the
        // text again.
        if (continued != 0) {
            continued = 0;
            shown = false;
        }
        if (!in_foreground(terminal)) {
            stop_until_in_foreground(open_mask);
            continue;
        }
        if (!shown) {
            if (!caught_up)
                let_pipe_reader_catch_up();
            caught_up = true;
            if (!held && tcgetattr(terminal, &saved) != 0)
                break;
            if (!enter_raw_mode(terminal, saved, blocked)) {
                if (arrived != 0 || !in_foreground(terminal))
                    continue;
                break;
            }
            held = true;
            if (bracketed)
                write_text(shown_on, bracketed_paste_on);
            write_text(shown_on, "Press any key to continue . . . ");
            shown = true;
        }
        const Wake wake = wait_for_input(terminal, open_mask, -1);
        if (wake == Wake::gone)
            break;
        // Nothing to read after all (another reader took it) or a failed
        // read (from the background, EIO) goes back to the top.
        if (wake == Wake::input && in_foreground(terminal))
            key = read(terminal, &first, 1) == 1;
    }
    if (key)
        drop_what_follows_the_key(terminal, first, open_mask);
    if (held && in_foreground(terminal)) {
        restore_terminal(terminal, saved, shown_on, bracketed);
        write_text(shown_on, "\n");
    }
    // A signal that came with the key, or after it, acts now.
    if (arrived != 0)
        take_signal(arrived);

    release_signals(caught);
    if (opened >= 0)
        close(opened);
}
