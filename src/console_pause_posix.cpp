#include "console_pause.h"

#include <csignal>
#include <ctime>
#include <initializer_list>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_output_and_clock.h"
#include "posix_signals.h"
#include "posix_terminal.h"

// A POSIX shell has no "pause" command, so the wait is done here: a prompt on
// the terminal, then one key read with the terminal in raw mode.

namespace {

const char PAUSE_TEXT[] = "Press any key to continue . . . ";

// Output to a pipe (grade-average | tee log) reaches the screen through the
// pipe's reader, while the pause text goes straight to the terminal, so the
// text waits until the reader has taken the report, looking this often...
constexpr long PIPE_LOOK_MS = 2;
// ...for this long at most, for a reader that never reads...
constexpr long PIPE_READER_LIMIT_MS = 250;
// ...and then a moment more, for the reader to pass the report on.
constexpr long PIPE_PASS_ON_MS = 20;

// Continued in the background, the program stops again as a read from there
// would.  The system discards that stop for a process group that no shell
// controls; the program then looks again this often, still ending on the
// wait's signals.
constexpr long BACKGROUND_LOOK_MS = 250;

// A key that comes alone ends the wait at once: nothing more arrives within
// this long of it.  An arrow's or a function key's other bytes, and the
// start of a paste, come in the same write of the terminal as the first
// byte, or a millisecond after it over a 9600-baud line; a person's next
// key comes tens of milliseconds later, and must reach the shell.
constexpr long LONE_KEY_MS = 5;
// What does come with the key is dropped until the terminal has been quiet
// this long: longer than the gaps between a paste's pieces as terminal
// emulators and serial lines send them...
constexpr long QUIET_MS = 40;
// ...for this long at most, so that a stream of keys cannot hold it...
constexpr long DROP_LIMIT_MS = 1000;
// ...but a marked paste goes to its end marker however slowly it comes
// (over ssh it comes in pieces), with up to this much quiet between pieces.
constexpr long PASTE_GAP_MS = 3000;

void sleep_milliseconds(long milliseconds)
{
    const timespec interval = {milliseconds / 1000, milliseconds % 1000 * 1000000};
    nanosleep(&interval, nullptr);
}

void let_pipe_reader_catch_up()
{
    struct stat out;
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISFIFO(out.st_mode))
        return;
    const timespec start = monotonic_now();
    int unread = 0;
    while (ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0 &&
           milliseconds_since(start) < PIPE_READER_LIMIT_MS)
        sleep_milliseconds(PIPE_LOOK_MS);
    if (unread == 0)
        sleep_milliseconds(PIPE_PASS_ON_MS);
}

// What ended a pass of the wait.
enum class PassEnd {
    key,        // a key was read
    signal,     // a signal that ends or stops the program is noted
    background, // the program is not in the terminal's foreground
    again,      // continued, or the terminal could not be taken for a signal
    gone,       // the terminal has hung up, or cannot be used
};

// One pass of the wait, starting from nothing: take the terminal, show the
// text, sleep, read.
PassEnd wait_one_pass(PauseTerminal& terminal, const WaitSignals& signals, char& key)
{
    // A signal that came while the program was stopped (SIGHUP as the
    // terminal closed, say) is acted on before the terminal is touched.
    if (signals.collect())
        return PassEnd::signal;
    if (!terminal.in_foreground())
        return PassEnd::background;
    if (!terminal.take(signals.blocked()))
        return signals.noted() || !terminal.in_foreground() ? PassEnd::again : PassEnd::gone;
    terminal.show(PAUSE_TEXT);
    for (;;) {
        const Wake wake = signals.sleep(terminal.fd(), -1);
        if (wake == Wake::gone)
            return PassEnd::gone;
        // A continue alone still starts again: stopped by SIGSTOP, which no
        // handler sees, the program may have been continued anywhere, with
        // its terminal's settings changed by the shell.
        if (wake == Wake::signal)
            return signals.noted() ? PassEnd::signal : PassEnd::again;
        if (!terminal.in_foreground())
            return PassEnd::background;
        // Nothing to read after all: another reader took it.
        if (terminal.read_some(&key, 1) == 1)
            return PassEnd::key;
    }
}

// None of what came with the key may reach the shell, which would run a
// pasted line: it is read and dropped.  What is typed after a lone key is
// left alone.
void drop_what_follows_the_key(const PauseTerminal& terminal, const WaitSignals& signals, char key)
{
    if (signals.sleep(terminal.fd(), LONE_KEY_MS) != Wake::input)
        return;
    PasteMarkers paste;
    paste.follow(key);
    const timespec start = monotonic_now();
    char dropped[4096];
    for (;;) {
        if (!paste.inside() && milliseconds_since(start) >= DROP_LIMIT_MS)
            return;
        if (signals.sleep(terminal.fd(), paste.inside() ? PASTE_GAP_MS : QUIET_MS) != Wake::input)
            return;
        const ssize_t count = terminal.read_some(dropped, sizeof dropped);
        if (count < 0)
            return;
        for (ssize_t i = 0; i < count; i++)
            paste.follow(dropped[i]);
    }
}

} // namespace

// What the program was handed must not change what it does.  A reader that
// has gone away, or a file size limit, would end the program by a signal at
// the first write: write failures are ignored instead, as on a full disk,
// and the exit status stays 0.  A descriptor left non-blocking (by a program
// that crashed, say; the mode belongs to the open file, so it is inherited)
// would fail a read before the user has typed and drop output that does not
// fit at once: the streams need blocking descriptors, as shells make a
// terminal before they start a program.
void set_up_process()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) != 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

void hold_console()
{
    // With input from a pipe or a file nobody is there to press a key, and a
    // script must never hang here.
    if (!isatty(STDIN_FILENO))
        return;
    PauseTerminal terminal;
    if (!terminal.usable())
        return;
    let_pipe_reader_catch_up();
    const WaitSignals signals;
    if (!signals.caught())
        return;

    char key = '\0';
    PassEnd end = PassEnd::again;
    while (end != PassEnd::key && end != PassEnd::gone) {
        end = wait_one_pass(terminal, signals, key);
        if (end == PassEnd::signal) {
            terminal.give_back();
            signals.act();
        } else if (end == PassEnd::background) {
            signals.stop_as_from_background();
            signals.sleep(-1, BACKGROUND_LOOK_MS);
        }
    }
    if (end == PassEnd::key)
        drop_what_follows_the_key(terminal, signals, key);
    if (terminal.give_back())
        terminal.show("\n");
    // A signal that came with the key, or after it, acts now.
    if (signals.noted())
        signals.act();
}
