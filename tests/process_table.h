#pragma once

// Processes as /proc shows them.

#include <gtest/gtest.h>

#include <vector>

#include <sys/types.h>

// A process's state as /proc shows it ('R', 'S', 'T' when stopped...), or
// '?' once it is gone.
char process_state(pid_t pid);

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent);

// True once process `pid` is gone.
testing::AssertionResult wait_until_gone(pid_t pid);
