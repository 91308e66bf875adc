/*
 * Loops over partial writes until the text is out, and measures elapsed time between monotonic
 * clock readings.
 */
#include "posix_output_and_clock.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

void write_text(int fd, const char* text)
{
    for (std::size_t length = std::strlen(text); length > 0;) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero count also ends the loop, which could otherwise spin.
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

timespec monotonic_now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

long milliseconds_since(const timespec& start)
{
    const timespec now = monotonic_now();
    // The nanosecond difference may be negative: 1.9 s to 2.1 s gives 1000 - 800 = 200.
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}
