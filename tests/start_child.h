#pragma once

// The tests' one way to start a child process on POSIX, for the end-to-end
// suite (tests/spawn.cpp) and the portable checker
// (tests/child_process_posix.cpp) alike: only calls that Linux and macOS
// both have.

#include <string>
#include <vector>

#include <sys/types.h>

// What the child is to be given.  A descriptor of -1 leaves that standard
// descriptor closed.
struct ChildSetup {
    int in = -1;
    int out = -1;
    int err = -1;
    int terminal = -1; // made the controlling terminal of a new session
    bool controlling = true;
    bool ignore_sighup = false;
    bool no_file_size = false;
    std::vector<std::string> settings; // NAME=value, before the test's environment
};

// Starts `command` (its first word found on PATH where it names no
// folder) as `setup` says.  The child gets its own process group, or its
// own session on the terminal, so that a deadline kills whatever it
// started too.  -1, with errno set, where it cannot be started.
pid_t start_child(const ChildSetup& setup, const std::vector<std::string>& command);
