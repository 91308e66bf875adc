#include "posix_signals.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE // ppoll, where the C library declares it only then
#endif

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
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

// ---- ppoll, or poll woken by a pipe ----
//
// ppoll sleeps with the program's own mask and blocks the signals again
// before it returns, in one step, so a signal can only arrive while it
// sleeps and none is lost between checking for one and sleeping.  Without
// ppoll (macOS), the handler also writes a byte to a pipe that poll
// watches, so a signal that comes just before poll starts still wakes it.

#if GRADE_AVERAGE_HAVE_PPOLL

bool open_wake_up_pipe()
{
    return true;
}

void close_wake_up_pipe() {}

void wake_the_sleep() {}

void drain_wake_up_pipe() {}

// poll's result for `terminal`; `woken` tells that a signal ended it.
int poll_until(pollfd& terminal, long milliseconds, const sigset_t& open_mask, bool& woken)
{
    const timespec timeout = {milliseconds / 1000, milliseconds % 1000 * 1000000};
    const int ready = ppoll(&terminal, 1, milliseconds < 0 ? nullptr : &timeout, &open_mask);
    woken = ready < 0 && errno == EINTR;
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

int poll_until(pollfd& terminal, long milliseconds, const sigset_t& open_mask, bool& woken)
{
    pollfd watched[2] = {terminal, {wake_up[0], POLLIN, 0}};
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, &open_mask, &blocked);
    const int ready = poll(watched, 2, milliseconds < 0 ? -1 : static_cast<int>(milliseconds));
    const int poll_errno = errno;
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    terminal.revents = watched[0].revents;
    woken = (ready < 0 && poll_errno == EINTR) || (ready > 0 && watched[1].revents != 0);
    if (woken)
        drain_wake_up_pipe();
    errno = poll_errno;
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

// poll, unlike select, has no limit on the descriptor's number.
Wake WaitSignals::sleep(int fd, long milliseconds) const
{
    pollfd terminal = {fd, POLLIN, 0};
    bool woken = false;
    const int ready = poll_until(terminal, milliseconds, open_mask_, woken);
    if (woken)
        return Wake::signal;
    if (ready < 0)
        return Wake::gone;
    if (ready == 0)
        return Wake::timeout;
    // A terminal that has hung up reports that instead of input.
    return (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? Wake::gone : Wake::input;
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
