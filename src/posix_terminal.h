#pragma once

// The terminal the POSIX console wait holds: which one, where its text can be
// shown, whether the program may touch it, raw mode taken and given back, and
// bracketed paste with its markers.

#include <csignal>
#include <cstddef>

#include <sys/types.h>
#include <termios.h>

class PauseTerminal {
  public:
    // The controlling terminal itself (/dev/tty), so that redirected output
    // holds the dialogue and nothing else.  With no descriptor left to open
    // it, or without a controlling terminal, standard input's terminal.
    PauseTerminal();
    ~PauseTerminal();
    PauseTerminal(const PauseTerminal&) = delete;
    PauseTerminal& operator=(const PauseTerminal&) = delete;

    // False where nothing can show the pause text: nobody would know to
    // press a key, and the program must not wait.
    bool usable() const
    {
        return shown_on_ >= 0;
    }

    int fd() const
    {
        return terminal_;
    }

    // The program may read the terminal, flush it or change its settings
    // only while it is in the terminal's foreground.
    bool in_foreground() const;

    // Raw mode, keys typed before it dropped, and pastes marked where the
    // terminal can.  The settings it had are saved first, unless the
    // terminal is still the program's from before a stop no handler saw.
    // `blocked` is the wait's signal mask.
    bool take(const sigset_t& blocked);

    // Gives the terminal its saved settings and paste mode back, where the
    // program may; true when it did.
    bool give_back();

    void show(const char* text) const;

    // What the terminal has for the program now: a read never blocks.
    ssize_t read_some(char* into, std::size_t size) const;

  private:
    int opened_ = -1;   // /dev/tty, when it could be opened
    int terminal_ = -1; // the terminal the wait reads
    int shown_on_ = -1; // where the pause text goes
    bool bracketed_ = false;
    bool raw_ = false; // taken, with `saved_` what it had
    termios saved_ = {};
};

// Follows the bytes read for a bracketed paste's markers, ESC [200~ before
// the paste and ESC [201~ after it, also when one is split between reads.
class PasteMarkers {
  public:
    void follow(char c);
    bool inside() const
    {
        return inside_;
    }

  private:
    bool inside_ = false;
    int matched_ = 0;
};
