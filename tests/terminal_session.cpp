// The program, or an interactive shell, on a pseudo-terminal that the
// test holds the other end of: what it shows, what is typed, its stops and
// its end, each wait with a deadline.

#include "terminal_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spawn.h"

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Reaps the program if it has ended, keeping how it ended.
bool has_ended(Terminal& t)
{
    // A pid can be waited for only once, so the first result is kept and later calls answer from
    // it.
    if (!t.ended) {
        int status = 0;
        if (waitpid(t.pid, &status, WNOHANG) == t.pid) {
            t.ended = true;
            t.how = decode(status);
        }
    }
    return t.ended;
}

// Everything already written to the terminal, once the program has ended.
void read_rest_of_screen(Terminal& t)
{
    pollfd fd = {t.master, POLLIN, 0};
    // The zero timeout ends the loop as soon as nothing is left. With master at -1, closed by a
    // test, poll ignores the entry and nothing is read.
    while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0 &&
           append_available(t.master, t.screen)) {
    }
}

// Waits up to `ms` for output on the terminal, and reads it; true if any came.
bool read_screen(Terminal& t, int ms)
{
    const std::size_t before = t.screen.size();
    pollfd fd = {t.master, POLLIN, 0};
    if (poll(&fd, 1, ms) > 0 && (fd.revents & POLLIN) != 0)
        append_available(t.master, t.screen);
    return t.screen.size() > before;
}

} // namespace

Terminal::~Terminal()
{
    // The job is the shell's child, not the test's, so its group is killed but not waited for
    // here.
    if (job > 0)
        kill(-job, SIGKILL);
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (pid > 0 && !ended)
        kill_and_reap(pid);
    for (int fd : {master, slave, out_pipe})
        if (fd >= 0)
            close(fd);
}

void start_on_terminal(Terminal& t, const TerminalOptions& options)
{
    // Both descriptors go straight into `t`, so its destructor closes them if a later step throws.
    if (openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0)
        fail("openpty");
    // The child gets the slave only as its standard descriptors. A master inherited by it would
    // keep the terminal from hanging up when the test closes its own.
    for (int fd : {t.master, t.slave})
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
            fail("fcntl");
    // type_keys relies on a full terminal giving EAGAIN, and the screen reads on never blocking.
    set_flag(t.master, O_NONBLOCK);

    ChildSetup setup;
    setup.terminal = t.slave;
    setup.in = setup.out = setup.err = t.slave;
    setup.ignore_sighup = options.ignore_sighup;
    setup.controlling = options.controlling;
    int input[2] = {-1, -1};
    if (options.in == TerminalStdin::pipe) {
        make_pipe(input);
        const std::string_view text = options.piped_input;
        // Nobody reads the pipe yet, so the text must fit in its buffer, or this write blocks
        // before the program has started.
        if (write(input[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            fail("write");
        // With the write end closed, the program finds the end of its input right after the text.
        close_fd(input[1]);
        setup.in = input[0];
    }
    int output[2] = {-1, -1};
    if (options.out == TerminalStdout::pipe) {
        make_pipe(output);
        setup.out = output[1];
        t.out_pipe = output[0];
    }
    t.pid = spawn(setup, options.shell, options.term);
    close_fd(input[0]);
    // Were this write end left open in the test, read_out_pipe would never see the end of the
    // output.
    close_fd(output[1]);
}

testing::AssertionResult wait_for_text(Terminal& t, std::string_view text)
{
    return wait_for_text(t, text, deadline());
}

testing::AssertionResult wait_for_text(Terminal& t, std::string_view text, milliseconds limit)
{
    // The search covers the whole screen, so text shown earlier matches at once; a caller that
    // wants a new occurrence must erase the old one first.
    const auto shown = [&] { return t.screen.find(text) != std::string::npos; };
    // The result is not needed: the last read may have brought the text just as time ran out, so
    // the screen is searched again below.
    within(steady_clock::now() + limit, [&] {
        if (shown() || has_ended(t))
            return true;
        read_screen(t, 20);
        return false;
    });
    // The program may have written its last output between the last read and its end.
    if (t.ended)
        read_rest_of_screen(t);
    if (shown())
        return testing::AssertionSuccess();
    if (t.ended)
        return testing::AssertionFailure()
               << "the program " << describe(t.how) << " before showing \"" << text
               << "\"; the screen: \"" << t.screen << '"';
    return testing::AssertionFailure() << "no \"" << text << "\" within the deadline; "
                                       << "the screen: \"" << t.screen << '"';
}

testing::AssertionResult still_waiting(Terminal& t, milliseconds period)
{
    const auto end = steady_clock::now() + period;
    const std::size_t before = t.screen.size();
    // Here true is the bad outcome: the program ended or wrote something. Output written before
    // the call but not read yet counts as well. The min keeps the last poll within the period:
    // with 7 ms left it waits 7, not 20.
    const bool went_on = within(
        end, [&] { return has_ended(t) || read_screen(t, std::min(20, remaining_ms(end))); });
    if (!went_on)
        return testing::AssertionSuccess();
    if (t.ended)
        return testing::AssertionFailure()
               << "the program " << describe(t.how) << " instead of waiting";
    return testing::AssertionFailure()
           << "the program went on instead of waiting: \"" << t.screen.substr(before) << '"';
}

void type_keys(Terminal& t, std::string_view keys)
{
    const bool typed = within(deadline_from_now(), [&] {
        if (keys.empty())
            return true;
        // The terminal may take only part of the keys; what it took is cut off the front, and the
        // next step sends the rest.
        const ssize_t n = write(t.master, keys.data(), keys.size());
        if (n > 0)
            keys.remove_prefix(static_cast<std::size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            fail("write");
        else
            read_screen(t, 5); // the program's output keeps flowing while the terminal is full
        return keys.empty();
    });
    if (!typed)
        throw std::runtime_error("the terminal took no more keys within the deadline");
}

void type_in_pieces(Terminal& t, std::string_view text, std::size_t piece, milliseconds gap)
{
    // For 2500 bytes in pieces of 1024, the writes are 1024, 1024 and 452 bytes, with two gaps.
    // Empty text with piece 0 gives size 0, but the loop then never runs.
    const std::size_t size = piece > 0 ? piece : text.size();
    for (std::size_t at = 0; at < text.size(); at += size) {
        if (at > 0)
            std::this_thread::sleep_for(gap);
        type_keys(t, text.substr(at, size));
    }
}

testing::AssertionResult start_job(Terminal& t, std::string_view command,
                                   std::string_view typed_ahead)
{
    type_keys(t, std::string(command) + "\n" + std::string(typed_ahead));
    // The shell leads its session, so its process group is its pid.
    const bool started = within(deadline_from_now(), [&] {
        const pid_t job = foreground_job(t);
        // tcgetpgrp gives -1 on failure, which must not pass for a job.
        if (job > 0 && job != t.pid)
            return true;
        std::this_thread::sleep_for(1ms);
        return false;
    });
    if (!started)
        return testing::AssertionFailure() << "no job took the terminal for \"" << command
                                           << "\"; the screen: \"" << t.screen << '"';
    t.job = foreground_job(t);
    return testing::AssertionSuccess();
}

testing::AssertionResult wait_for_exit(Terminal& t)
{
    const bool ended = within(deadline_from_now(), [&] {
        if (has_ended(t))
            return true;
        // Reading while waiting keeps a program with much to write from blocking on a full
        // terminal, where it could never end.
        read_screen(t, 10);
        return false;
    });
    if (!ended)
        return testing::AssertionFailure() << "the program was still running at the deadline; "
                                           << "the screen: \"" << t.screen << '"';
    read_rest_of_screen(t);
    return testing::AssertionSuccess();
}

testing::AssertionResult wait_for_stop(Terminal& t)
{
    int status = 0;
    const bool changed = within(deadline_from_now(), [&] {
        // WUNTRACED makes waitpid report a stop as well as an end. A stop leaves the program to be
        // waited for later; an end reaps it, so it has to be recorded below as has_ended would.
        if (waitpid(t.pid, &status, WUNTRACED | WNOHANG) == t.pid)
            return true;
        read_screen(t, 10);
        return false;
    });
    if (!changed)
        return testing::AssertionFailure() << "the program did not stop within the deadline";
    if (WIFSTOPPED(status))
        return testing::AssertionSuccess();
    t.ended = true;
    t.how = decode(status);
    return testing::AssertionFailure()
           << "the program " << describe(t.how) << " instead of stopping";
}

testing::AssertionResult read_out_pipe(Terminal& t, std::string& text)
{
    const auto end = deadline_from_now();
    const bool ended = within(end, [&] {
        pollfd fd = {t.out_pipe, POLLIN, 0};
        // poll also returns when the writers have closed the pipe, and only then does the read
        // report the end. A step that brought data returns false, so the loop goes on with the
        // time that remains.
        return poll(&fd, 1, remaining_ms(end)) > 0 && !append_available(t.out_pipe, text);
    });
    if (!ended)
        return testing::AssertionFailure() << "standard output did not end within the "
                                           << "deadline; it held \"" << text << '"';
    return testing::AssertionSuccess();
}

pid_t foreground_job(const Terminal& t)
{
    // Linux answers this on the master even though the terminal is not the test's controlling one.
    return tcgetpgrp(t.master);
}

int unread_input(const Terminal& t)
{
    int count = 0;
    // While the terminal is in line mode, Linux counts only finished lines here: "abc" without a
    // line end gives 0.
    if (ioctl(t.slave, FIONREAD, &count) != 0)
        fail("FIONREAD");
    return count;
}

termios terminal_settings(const Terminal& t)
{
    termios settings;
    if (tcgetattr(t.slave, &settings) != 0)
        fail("tcgetattr");
    return settings;
}

bool same_settings(const termios& a, const termios& b)
{
    // Comparing member by member keeps padding bytes, which may differ between equal settings, out
    // of the result.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
