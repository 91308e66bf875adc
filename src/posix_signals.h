#pragma once

// The lowest piece of the POSIX console wait: the signals that end or stop
// the program while it waits, and the sleep that they wake.

#include <csignal>

// What ended a sleep: input to read, a caught signal, the time, or a
// terminal that has hung up (or a sleep that failed).
enum class Wake { input, signal, timeout, gone };

// Signals that end the program (SIGHUP, SIGINT, SIGQUIT, SIGTERM) and signals
// that stop it (SIGTSTP, SIGTTIN, SIGTTOU), caught for the length of the wait
// so that the terminal can be given back first, and SIGCONT, which comes
// after every stop.  The handlers only note which signals came, in a set;
// they are acted on outside them.  A signal ignored when the program started
// (nohup, say) stays ignored.  The caught signals are blocked except in
// `sleep`, `collect`, and SIGTTOU while the terminal's settings change, so
// the set only changes there.  Released, the signals
// get their actions back, and one still pending then acts as it would have
// without the wait.
class WaitSignals {
  public:
    WaitSignals();
    ~WaitSignals();
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    // False when the signals could not be caught: the program must not wait.
    bool caught() const
    {
        return caught_;
    }

    // The program's mask with the caught signals blocked.
    const sigset_t& blocked() const
    {
        return blocked_;
    }

    // Sleeps up to `milliseconds` (forever when negative) for input on `fd`,
    // or for nothing but a signal when `fd` is -1.
    Wake sleep(int fd, long milliseconds) const;

    // Lets the pending signals in to be noted; true when one that ends or
    // stops the program is noted.
    bool collect() const;

    // A signal that ends or stops the program is noted.
    bool noted() const;

    // Acts on the noted signals, and forgets them: a signal that ends the
    // program ends it, whatever else came with it; otherwise a stop stops it,
    // and this returns once it is continued.
    void act() const;

    // Stops the program as a read from the background would (SIGTTIN).
    void stop_as_from_background() const;

  private:
    static constexpr int CAUGHT_COUNT = 8;
    struct sigaction previous_[CAUGHT_COUNT]; // the actions they had
    sigset_t open_mask_;                      // the program's own: the wait sleeps with it
    sigset_t blocked_;
    bool caught_ = false;
};
