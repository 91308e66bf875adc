#include "console_pause.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// A POSIX shell has no "pause" command, so the wait is done here: a prompt on
// the terminal, then one key read with the terminal in raw mode.

namespace {

// The signal handler needs these to give the terminal its settings back.
int terminal = -1;
termios saved;

const int fatal_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction previous[std::size(fatal_signals)];

// Killed while waiting: leave the terminal as it was found, then die of the
// same signal so the parent sees what happened.
void restore_and_die(int signal_number)
{
    tcsetattr(terminal, TCSANOW, &saved);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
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

} // namespace

void hold_console()
{
    // With input from a pipe or a file nobody is there to press a key, and a
    // script must never hang here.
    if (!isatty(STDIN_FILENO))
        return;

    // The prompt goes to the terminal itself, not to standard output, so
    // that redirected output holds the dialogue and nothing else.
    terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return;
    if (tcgetattr(terminal, &saved) != 0) {
        close(terminal);
        return;
    }

    // A signal that was ignored when the program started (nohup, say) stays
    // ignored.
    struct sigaction restore = {};
    restore.sa_handler = restore_and_die;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(fatal_signals); i++) {
        sigaction(fatal_signals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN)
            sigaction(fatal_signals[i], &restore, nullptr);
    }

    // One byte ends the wait, whatever the key: no line editing, no echo, and
    // Ctrl-C, Ctrl-Z, Ctrl-D, Ctrl-S and Ctrl-Q arrive as plain bytes instead
    // of acting on the terminal.  TCSAFLUSH drops keys typed before the
    // prompt appears; the prompt comes after it, so that a key pressed once
    // the prompt shows is never dropped.
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, TCSAFLUSH, &raw) == 0) {
        const char prompt[] = "Press any key to continue . . . ";
        write_text(terminal, prompt, sizeof prompt - 1);
        char key;
        while (read(terminal, &key, 1) < 0 && errno == EINTR) {
        }
        // TCSAFLUSH again: a key that sends several bytes (an arrow, say)
        // must not leave the rest for the shell to read.
        tcsetattr(terminal, TCSAFLUSH, &saved);
        write_text(terminal, "\n", 1);
    }

    for (std::size_t i = 0; i < std::size(fatal_signals); i++)
        sigaction(fatal_signals[i], &previous[i], nullptr);
    close(terminal);
}
