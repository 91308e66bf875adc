#include "posix_terminal.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_output_and_clock.h"
#include "posix_signals.h"

namespace {

const char PASTE_MARKING_ON[] = "\x1b[?2004h";
const char PASTE_MARKING_OFF[] = "\x1b[?2004l";
const char PASTE_START[] = "\x1b[200~";
const char PASTE_END[] = "\x1b[201~";
constexpr int MARKER_LENGTH = sizeof PASTE_START - 1;

// Where the pause text can be written when the controlling terminal could
// not be opened: standard output or standard error when it is `terminal`
// and open for writing (standard input itself is often read-only).  -1
// when nothing can show it.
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

// Bracketed paste: a terminal that has the mode marks a paste however long
// it takes to arrive.  Terminals without it ignore the request, and a dumb
// terminal is not sent it.
bool has_bracketed_paste()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

} // namespace

PauseTerminal::PauseTerminal()
    : opened_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)),
      terminal_(opened_ >= 0 ? opened_ : STDIN_FILENO),
      shown_on_(opened_ >= 0 ? opened_ : writable_descriptor_on(STDIN_FILENO)),
      bracketed_(has_bracketed_paste())
{
}

PauseTerminal::~PauseTerminal()
{
    if (opened_ >= 0)
        close(opened_);
}

// From the background, touching the terminal would take the shell's input
// and upset its line editor.  A terminal that is not the program's
// controlling one has no foreground group for it, and serves.
bool PauseTerminal::in_foreground() const
{
    const pid_t foreground = tcgetpgrp(terminal_);
    return foreground < 0 || foreground == getpgrp();
}

// Raw mode: one byte ends the wait, whatever the key.  No line editing, no
// echo, and Ctrl-C, Ctrl-Z, Ctrl-D, Ctrl-S and Ctrl-Q arrive as plain bytes
// instead of acting on the terminal.  A read never blocks (VMIN 0): another
// process reading the same terminal may take the byte that woke the wait.
// TCSAFLUSH drops keys typed before the prompt appears.  Should the program
// have been moved to the background meanwhile, the change raises SIGTTOU,
// which is let through to be noted.
bool PauseTerminal::take(const sigset_t& blocked)
{
    if (!raw_ && tcgetattr(terminal_, &saved_) != 0)
        return false;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    sigset_t ttou_open = blocked;
    sigdelset(&ttou_open, SIGTTOU);
    sigprocmask(SIG_SETMASK, &ttou_open, nullptr);
    const bool taken = tcsetattr(terminal_, TCSAFLUSH, &raw) == 0;
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    if (!taken)
        return false;
    raw_ = true;
    if (bracketed_)
        show(PASTE_MARKING_ON);
    return true;
}

// SIGTTOU is blocked, so that should the program have been moved to the
// background at this moment, the change is still made instead of stopping
// it.  TCSAFLUSH: whatever came in since the last read goes too.  Where the
// program may not touch the terminal it is no longer the program's either:
// the shell has set it as it wants.
bool PauseTerminal::give_back()
{
    const bool giving = raw_ && in_foreground();
    raw_ = false;
    if (!giving)
        return false;
    if (bracketed_)
        show(PASTE_MARKING_OFF);
    sigset_t ttou;
    sigset_t mask;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &mask);
    tcsetattr(terminal_, TCSAFLUSH, &saved_);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    return true;
}

void PauseTerminal::show(const char* text) const
{
    write_text(shown_on_, text);
}

ssize_t PauseTerminal::read_some(char* into, std::size_t size) const
{
    return read(terminal_, into, size);
}

void PasteMarkers::follow(char c)
{
    const char* const marker = inside_ ? PASTE_END : PASTE_START;
    if (c == marker[matched_]) {
        if (++matched_ == MARKER_LENGTH) {
            inside_ = !inside_;
            matched_ = 0;
        }
    } else {
        matched_ = c == '\x1b' ? 1 : 0;
    }
}
