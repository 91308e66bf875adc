#include "posix_signals.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE // ppoll, where the C library declares it only then
#endif
// select with sets of any size (see sleep_until); other systems take them
// as they are.
#define _DARWIN_UNLIMITED_SELECT 1 // NOLINT(bugprone-reserved-identifier): Darwin's own switch

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/types.h> // fd_mask, which Darwin declares only here
#include <termios.h>
#include <unistd.h>

namespace {

const int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
const int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
const int caught_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// The set of signals that came, by their place in caught_signals.
volatile std::sig_atomic_t noted_signal[std::size(caught_signals)];

int place_of(int signal_number)
{
    for (std::size_t i = 0; i < std::size(caught_signals); i++)
        if (caught_signals[i] == signal_number)
            return static_cast<int>(i);
    return -1;
}

// Forgets that `signal_number` came, and tells whether it had.
bool take_note(int signal_number)
{
    const int place = place_of(signal_number);
    const bool was_noted = noted_signal[place] != 0;
    noted_signal[place] = 0;
    return was_noted;
}

// ---- ppoll, or select woken by a pipe ----
//
// ppoll sleeps with the program's own mask and blocks the signals again
// before it returns, in one step, so a signal can only arrive while it
// sleeps and none is lost between checking for one and sleeping.  Without
// ppoll (macOS), the handler also writes a byte to a pipe that the sleep
// watches, so a signal that comes just before it starts still wakes it.
// That sleep is select, not poll: Darwin's poll "does not support devices"
// and answers POLLNVAL at once for a terminal.

#if GRADE_AVERAGE_HAVE_PPOLL

bool open_wake_up_pipe()
{
    return true;
}

void close_wake_up_pipe() {}

void wake_the_sleep() {}

void drain_wake_up_pipe() {}

// Sleeps until `fd` can be read, a signal comes or the time is up: the
// number of descriptors ready, or -1; `woken` tells that a signal ended
// it, `gone` that the terminal has hung up.
int sleep_until(int fd, long milliseconds, const sigset_t& open_mask, bool& woken, bool& gone)
{
    pollfd terminal = {fd, POLLIN, 0};
    const timespec timeout = {milliseconds / 1000, milliseconds % 1000 * 1000000};
    const int ready = ppoll(&terminal, 1, milliseconds < 0 ? nullptr : &timeout, &open_mask);
    woken = ready < 0 && errno == EINTR;
    gone = ready > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return ready;
}

#else

int wake_up[2] = {-1, -1};

bool open_wake_up_pipe()
{
    if (pipe(wake_up) != 0)
        return false;
    for (int end : wake_up) {
        fcntl(end, F_SETFL, O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void close_wake_up_pipe()
{
    close(wake_up[0]);
    close(wake_up[1]);
}

void wake_the_sleep()
{
    const int saved_errno = errno;
    // A full pipe has woken the sleep already.
    const ssize_t written = write(wake_up[1], "", 1);
    static_cast<void>(written);
    errno = saved_errno;
}

// What the handlers wrote is read once they have run, so that a signal
// let in by `collect` does not wake the next sleep too.
void drain_wake_up_pipe()
{
    char drained[64];
    while (read(wake_up[0], drained, sizeof drained) > 0) {
    }
}

// select's own sets hold FD_SETSIZE (1024) descriptors, and the terminal
// may be opened above them, by a program started with many open.  The set
// here is an array of the system's own words, with room for descriptors
// up to MAX_WATCHED, which select takes whatever its length (Darwin with
// _DARWIN_UNLIMITED_SELECT); its bits are set by hand, for FD_SET checks
// its descriptor against FD_SETSIZE.
constexpr int MAX_WATCHED = 65536;
constexpr int BITS_IN_A_WORD = static_cast<int>(8 * sizeof(fd_mask));

struct Watched {
    fd_mask words[MAX_WATCHED / BITS_IN_A_WORD];
};

void watch(Watched& set, int fd)
{
    set.words[fd / BITS_IN_A_WORD] |= static_cast<fd_mask>(fd_mask{1} << (fd % BITS_IN_A_WORD));
}

bool is_watched(const Watched& set, int fd)
{
    return (set.words[fd / BITS_IN_A_WORD] &
            static_cast<fd_mask>(fd_mask{1} << (fd % BITS_IN_A_WORD))) != 0;
}

int sleep_until(int fd, long milliseconds, const sigset_t& open_mask, bool& woken, bool& gone)
{
    woken = false;
    gone = false;
    if (fd >= MAX_WATCHED || wake_up[0] >= MAX_WATCHED) {
        errno = EBADF;
        return -1;
    }
    // No terminal (fd -1): a sleep for the time alone, as poll's.
    Watched readable = {};
    if (fd >= 0)
        watch(readable, fd);
    watch(readable, wake_up[0]);
    timeval timeout = {static_cast<time_t>(milliseconds / 1000),
                       static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
    fd_set* const watched = reinterpret_cast<fd_set*>(&readable); // NOLINT: a set of any size
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, &open_mask, &blocked);
    const int ready = select((fd > wake_up[0] ? fd : wake_up[0]) + 1, watched, nullptr, nullptr,
                             milliseconds < 0 ? nullptr : &timeout);
    const int select_errno = errno;
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    woken = (ready < 0 && select_errno == EINTR) || (ready > 0 && is_watched(readable, wake_up[0]));
    if (woken)
        drain_wake_up_pipe();
    // A terminal that has hung up reads as ready, with nothing to read;
    // its settings can no longer be had.
    termios settings;
    gone =
        !woken && ready > 0 && fd >= 0 && is_watched(readable, fd) && tcgetattr(fd, &settings) != 0;
    errno = select_errno;
    return ready;
}

#endif

void note(int signal_number)
{
    noted_signal[place_of(signal_number)] = 1;
    wake_the_sleep();
}

// Acts on `signal_number` with its default action, with the terminal given
// back: an ending signal ends the program as it would have, a stop stops
// it, and this returns once the program is continued.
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

WaitSignals::WaitSignals()
{
    static_assert(std::size(caught_signals) == CAUGHT_COUNT);
    if (!open_wake_up_pipe())
        return;
    for (auto& place : noted_signal)
        place = 0;
    struct sigaction noting = {};
    sigemptyset(&noting.sa_mask);
    noting.sa_handler = note;
    sigset_t handled;
    sigemptyset(&handled);
    for (std::size_t i = 0; i < std::size(caught_signals); i++) {
        sigaction(caught_signals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) {
            sigaction(caught_signals[i], &noting, nullptr);
            sigaddset(&handled, caught_signals[i]);
        }
    }
    sigprocmask(SIG_BLOCK, &handled, &open_mask_);
    sigprocmask(SIG_BLOCK, nullptr, &blocked_);
    caught_ = true;
}

WaitSignals::~WaitSignals()
{
    if (!caught_)
        return;
    for (std::size_t i = 0; i < std::size(caught_signals); i++)
        sigaction(caught_signals[i], &previous_[i], nullptr);
    sigprocmask(SIG_SETMASK, &open_mask_, nullptr);
    close_wake_up_pipe();
}

Wake WaitSignals::sleep(int fd, long milliseconds) const
{
    bool woken = false;
    bool gone = false;
    const int ready = sleep_until(fd, milliseconds, open_mask_, woken, gone);
    if (woken)
        return Wake::signal;
    if (ready < 0 || gone)
        return Wake::gone;
    if (ready == 0)
        return Wake::timeout;
    return Wake::input;
}

bool WaitSignals::collect() const
{
    sigprocmask(SIG_SETMASK, &open_mask_, nullptr);
    sigprocmask(SIG_SETMASK, &blocked_, nullptr);
    drain_wake_up_pipe();
    return noted();
}

bool WaitSignals::noted() const
{
    for (std::size_t i = 0; i < std::size(caught_signals); i++)
        if (noted_signal[i] != 0 && caught_signals[i] != SIGCONT)
            return true;
    return false;
}

void WaitSignals::act() const
{
    for (int signal_number : ending_signals)
        if (take_note(signal_number))
            take_signal(signal_number);
    int stop = 0;
    for (int signal_number : stopping_signals)
        if (take_note(signal_number) && stop == 0)
            stop = signal_number;
    // A continue asks for nothing more: the wait takes the terminal and
    // shows itself again after every signal.
    take_note(SIGCONT);
    if (stop != 0)
        take_signal(stop);
}

void WaitSignals::stop_as_from_background() const
{
    take_signal(SIGTTIN);
}
