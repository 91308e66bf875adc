#pragma once

// Below the POSIX console wait's terminal piece and its loop: the two small
// helpers they use, which know nothing of signals or terminals.

#include <ctime>

// Writes the whole of `text` to `fd`, or as much as it takes before an error.
void write_text(int fd, const char* text);

// The monotonic clock, and the milliseconds gone by since `start` on it.
timespec monotonic_now();
long milliseconds_since(const timespec& start);
