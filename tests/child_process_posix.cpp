// The child process on POSIX: only calls that Linux and macOS both have
// (no pipe2, no openpty, no poll: Darwin's poll cannot watch a terminal).

#include "child_process.h"
#include "start_child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Whatever is left of the deadline, as select takes it, and at most `most`.
timeval time_left(Clock::time_point deadline,
                  std::chrono::milliseconds most = std::chrono::milliseconds(1000))
{
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    left = std::clamp(left, std::chrono::microseconds(0),
                      std::chrono::duration_cast<std::chrono::microseconds>(most));
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    return tv;
}

bool make_pipe(int ends[2])
{
    if (pipe(ends) != 0)
        return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
}

int exit_code_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

// Reaps the child, killing its process group at the deadline.
bool reap(pid_t pid, Clock::time_point deadline, int& exit_code)
{
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            exit_code = exit_code_of(status);
            return true;
        }
        if (got < 0 && errno != EINTR)
            return false;
        if (Clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        timeval pause = time_left(deadline, std::chrono::milliseconds(5));
        select(0, nullptr, nullptr, nullptr, &pause);
    }
}

} // namespace

namespace {

// The child's three standard streams, each a pipe; the parent's ends are
// -1 once closed.
struct Pipes {
    int in = -1;  // the parent writes the input here
    int out = -1; // and reads the standard output here
    int err = -1; // and the standard error here
};

// Starts the program with its standard streams on new pipes (with
// tests/start_child.cpp: a process group of its own, so that the deadline
// kills whatever it started, and every signal at its default); -1 when it
// cannot be started.
pid_t spawn_on_pipes(const std::string& program, Pipes& pipes)
{
    int in[2], out[2], err[2];
    if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err))
        return -1;
    ChildSetup setup;
    setup.in = in[0];
    setup.out = out[1];
    setup.err = err[1];
    const pid_t pid = start_child(setup, {program});
    for (int child_end : {in[0], out[1], err[1]})
        close(child_end);
    pipes = {in[1], out[0], err[0]};
    if (pid < 0) {
        for (int parent_end : {in[1], out[0], err[0]})
            close(parent_end);
        pipes = {};
    }
    return pid;
}

void close_end(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void watch(int fd, fd_set& set, int& highest)
{
    if (fd >= 0) {
        FD_SET(fd, &set);
        highest = std::max(highest, fd);
    }
}

// Writes what `fd` takes of the rest of `text`; false once there is no
// more to write, all of it written or the reader gone.
bool write_some(int fd, const std::string& text, std::size_t& written)
{
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n > 0)
        written += static_cast<std::size_t>(n);
    return written < text.size() && (n >= 0 || errno == EAGAIN || errno == EINTR);
}

// Reads what the pipe holds into `text`; closes it at its end.
void drain(int& fd, std::string& text)
{
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR)
        close_end(fd);
}

// Writes the input and reads both outputs, as each pipe is ready, until
// both outputs end or the deadline passes.
void pump(Pipes& pipes, const std::string& input, Clock::time_point deadline, Ended& ended)
{
    fcntl(pipes.in, F_SETFL, fcntl(pipes.in, F_GETFL) | O_NONBLOCK);
    if (input.empty())
        close_end(pipes.in);
    std::size_t written = 0;
    while ((pipes.out >= 0 || pipes.err >= 0) && Clock::now() < deadline) {
        fd_set read_set, write_set;
        FD_ZERO(&read_set);
        FD_ZERO(&write_set);
        int highest = -1;
        watch(pipes.out, read_set, highest);
        watch(pipes.err, read_set, highest);
        watch(pipes.in, write_set, highest);
        timeval wait = time_left(deadline);
        if (select(highest + 1, &read_set, &write_set, nullptr, &wait) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Closed once written, or once the program stops reading.
        if (pipes.in >= 0 && FD_ISSET(pipes.in, &write_set) &&
            !write_some(pipes.in, input, written))
            close_end(pipes.in);
        if (pipes.out >= 0 && FD_ISSET(pipes.out, &read_set))
            drain(pipes.out, ended.out);
        if (pipes.err >= 0 && FD_ISSET(pipes.err, &read_set))
            drain(pipes.err, ended.err);
    }
}

} // namespace

Ended run_with_piped_input(const std::string& program, const std::string& input,
                           Clock::time_point deadline)
{
    Ended ended;
    // A write to a program that has stopped reading fails here instead of
    // ending the check; the program itself starts with SIGPIPE's default.
    signal(SIGPIPE, SIG_IGN);
    Pipes pipes;
    const pid_t pid = spawn_on_pipes(program, pipes);
    if (pid < 0) {
        ended.err = "cannot start " + program;
        return ended;
    }
    pump(pipes, input, deadline, ended);
    for (int* fd : {&pipes.in, &pipes.out, &pipes.err})
        close_end(*fd);
    ended.in_time = reap(pid, deadline, ended.exit_code);
    return ended;
}

bool start_on_a_terminal(TerminalSession& session, const std::string& program)
{
    session.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (session.master < 0 || grantpt(session.master) != 0 || unlockpt(session.master) != 0)
        return false;
    fcntl(session.master, F_SETFD, FD_CLOEXEC);
    // Typing waits for room with a deadline, never in write itself.
    fcntl(session.master, F_SETFL, fcntl(session.master, F_GETFL) | O_NONBLOCK);
    const char* name = ptsname(session.master);
    if (name == nullptr)
        return false;
    // The slave as the program's terminal, the controlling terminal of a
    // session of its own, so that the program meets it as in a terminal
    // window; TERM as macOS's Terminal and most emulators set it.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return false;
    ChildSetup setup;
    setup.terminal = setup.in = setup.out = setup.err = slave;
    setup.settings = {"TERM=xterm-256color"};
    session.pid = start_child(setup, {program});
    close(slave);
    return session.pid >= 0;
}

void type_on_the_terminal(TerminalSession& session, const std::string& keys)
{
    // Keys are a few bytes: a terminal that takes none of them within this
    // long is not reading, and the check fails at its next wait.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::size_t written = 0;
    bool writing = !keys.empty();
    while (writing && Clock::now() < deadline) {
        fd_set write_set;
        FD_ZERO(&write_set);
        FD_SET(session.master, &write_set);
        timeval wait = time_left(deadline);
        if (select(session.master + 1, nullptr, &write_set, nullptr, &wait) > 0)
            writing = write_some(session.master, keys, written);
    }
}

namespace {

// Reads what there is within `most`; false when the terminal has closed.
bool read_screen(TerminalSession& session, Clock::time_point deadline,
                 std::chrono::milliseconds most)
{
    fd_set read_set;
    FD_ZERO(&read_set);
    FD_SET(session.master, &read_set);
    timeval wait = time_left(deadline, most);
    const int ready = select(session.master + 1, &read_set, nullptr, nullptr, &wait);
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    char buffer[4096];
    const ssize_t n = read(session.master, buffer, sizeof buffer);
    if (n > 0) {
        session.screen.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // Linux answers EIO once the last slave is closed, macOS end of file.
    return n < 0 && errno == EINTR;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

bool wait_for_screen_to_end_with(TerminalSession& session, const std::string& text,
                                 Clock::time_point deadline)
{
    while (!ends_with(session.screen, text)) {
        if (Clock::now() >= deadline || !read_screen(session, deadline, std::chrono::seconds(1)))
            return false;
    }
    return true;
}

bool wait_for_the_end(TerminalSession& session, Clock::time_point deadline)
{
    while (!session.ended) {
        int status = 0;
        if (waitpid(session.pid, &status, WNOHANG) == session.pid) {
            session.ended = true;
            session.exit_code = exit_code_of(status);
            // What it wrote before it ended is still to be read: until the
            // terminal closes, or has nothing more.
            std::size_t seen = std::string::npos;
            while (seen != session.screen.size() && Clock::now() < deadline) {
                seen = session.screen.size();
                if (!read_screen(session, deadline, std::chrono::milliseconds(50)))
                    break;
            }
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        read_screen(session, deadline, std::chrono::milliseconds(10));
    }
    return true;
}

void close_the_session(TerminalSession& session)
{
    if (session.pid > 0 && !session.ended) {
        kill(-session.pid, SIGKILL);
        kill(session.pid, SIGKILL);
        int status = 0;
        waitpid(session.pid, &status, 0);
        session.ended = true;
    }
    if (session.master >= 0)
        close(session.master);
    session.master = -1;
}
