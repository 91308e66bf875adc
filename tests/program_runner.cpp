#include "program_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::vector<std::string> command_line()
{
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("GRADE_AVERAGE_WRAPPER")) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;)
            words.push_back(word);
    }
    words.push_back(program_path());
    return words;
}

// The arguments for execvp, pointing into `words`.
std::vector<char*> argv_of(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// In the forked child: nothing but async-signal-safe calls.
[[noreturn]] void exec_program(const std::vector<char*>& argv)
{
    execvp(argv[0], argv.data());
    _exit(127);
}

void move_fd(int from, int to)
{
    if (from != to) {
        dup2(from, to);
        close(from);
    }
}

Finished decode(int status)
{
    Finished how;
    if (WIFEXITED(status))
        how.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        how.signal = WTERMSIG(status);
    return how;
}

int remaining_ms(steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void append_available(int fd, std::string& to)
{
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        to.append(buffer, static_cast<std::size_t>(n));
}

} // namespace

std::string program_path()
{
    if (const char* path = std::getenv("GRADE_AVERAGE_PROGRAM"))
        return path;
    return GRADE_AVERAGE_BUILT_PROGRAM;
}

bool program_is_wrapped()
{
    const char* wrapper = std::getenv("GRADE_AVERAGE_WRAPPER");
    return wrapper != nullptr && *wrapper != '\0';
}

Finished run_program(std::string_view input, Input in, Output out)
{
    std::vector<std::string> words = command_line();
    const std::vector<char*> argv = argv_of(words);

    int to_child[2] = {-1, -1};
    int from_out[2] = {-1, -1};
    int from_err[2];
    if (pipe(from_err) != 0)
        fail("pipe");
    if (in == Input::pipe && pipe(to_child) != 0)
        fail("pipe");
    if (out == Output::pipe && pipe(from_out) != 0)
        fail("pipe");

    int input_file = -1;
    if (in == Input::file) {
        char name[] = "/tmp/grade-average-input-XXXXXX";
        input_file = mkstemp(name);
        if (input_file < 0)
            fail("mkstemp");
        unlink(name);
        if (write(input_file, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            fail("write");
        lseek(input_file, 0, SEEK_SET);
    }
    int full_device = out == Output::full_device ? open("/dev/full", O_WRONLY) : -1;

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        move_fd(from_err[1], 2);
        close(from_err[0]);
        if (in == Input::pipe) {
            close(to_child[1]);
            move_fd(to_child[0], 0);
        } else if (in == Input::file) {
            move_fd(input_file, 0);
        } else {
            close(0);
        }
        if (out == Output::pipe) {
            close(from_out[0]);
            move_fd(from_out[1], 1);
        } else if (out == Output::full_device) {
            move_fd(full_device, 1);
        } else {
            close(1);
        }
        exec_program(argv);
    }

    close(from_err[1]);
    if (input_file >= 0)
        close(input_file);
    if (full_device >= 0)
        close(full_device);
    if (out == Output::pipe)
        close(from_out[1]);
    if (in == Input::pipe) {
        close(to_child[0]);
        // The program may end without reading all of it.
        signal(SIGPIPE, SIG_IGN);
    }

    Finished how;
    std::size_t written = 0;
    int to = in == Input::pipe ? to_child[1] : -1;
    int outputs[2] = {out == Output::pipe ? from_out[0] : -1, from_err[0]};
    std::string* texts[2] = {&how.out, &how.err};

    auto deadline = steady_clock::now() + std::chrono::seconds(30);
    while (to >= 0 || outputs[0] >= 0 || outputs[1] >= 0) {
        pollfd fds[3] = {{to, POLLOUT, 0}, {outputs[0], POLLIN, 0}, {outputs[1], POLLIN, 0}};
        int ready = poll(fds, 3, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (to >= 0 && fds[0].revents != 0) {
            ssize_t n = write(to, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(to);
                to = -1;
            }
        }
        for (int i = 0; i < 2; i++) {
            if (outputs[i] < 0 || fds[i + 1].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(outputs[i], buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(outputs[i]);
                outputs[i] = -1;
            }
        }
    }
    for (int fd : {to, outputs[0], outputs[1]})
        if (fd >= 0)
            close(fd);

    int status = 0;
    waitpid(pid, &status, 0);
    Finished ended = decode(status);
    how.exit_code = ended.exit_code;
    how.signal = ended.signal;
    return how;
}

Terminal::~Terminal()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (int fd : {master, slave, out_pipe})
        if (fd >= 0)
            close(fd);
}

void start_on_terminal(Terminal& t, TerminalStdin in, TerminalStdout out,
                       std::string_view piped_input)
{
    std::vector<std::string> words = command_line();
    const std::vector<char*> argv = argv_of(words);
    if (openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0)
        fail("openpty");

    int input[2] = {-1, -1};
    if (in == TerminalStdin::pipe) {
        if (pipe(input) != 0)
            fail("pipe");
        if (write(input[1], piped_input.data(), piped_input.size()) !=
            static_cast<ssize_t>(piped_input.size()))
            fail("write");
        close(input[1]);
    }
    int output[2] = {-1, -1};
    if (out == TerminalStdout::pipe && pipe(output) != 0)
        fail("pipe");

    t.pid = fork();
    if (t.pid < 0)
        fail("fork");
    if (t.pid == 0) {
        // A new session with this terminal as its controlling terminal, as
        // a terminal emulator starts a shell.
        setsid();
        ioctl(t.slave, TIOCSCTTY, 0);
        close(t.master);
        dup2(t.slave, 0);
        dup2(t.slave, 1);
        dup2(t.slave, 2);
        if (input[0] >= 0)
            move_fd(input[0], 0);
        if (output[1] >= 0) {
            close(output[0]);
            move_fd(output[1], 1);
        }
        if (t.slave > 2)
            close(t.slave);
        exec_program(argv);
    }
    if (input[0] >= 0)
        close(input[0]);
    if (output[1] >= 0) {
        close(output[1]);
        t.out_pipe = output[0];
    }
}

bool wait_for_text(Terminal& t, std::string_view text, std::chrono::milliseconds timeout)
{
    auto deadline = steady_clock::now() + timeout;
    while (t.screen.find(text) == std::string::npos) {
        pollfd fd = {t.master, POLLIN, 0};
        if (poll(&fd, 1, remaining_ms(deadline)) <= 0)
            return false;
        append_available(t.master, t.screen);
    }
    return true;
}

bool still_waiting(Terminal& t, std::chrono::milliseconds period)
{
    pollfd fd = {t.master, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(period.count())) != 0)
        return false;
    return waitpid(t.pid, nullptr, WNOHANG) == 0;
}

void type_keys(Terminal& t, std::string_view keys)
{
    if (write(t.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        fail("write");
}

bool wait_for_exit(Terminal& t, Finished& how, std::chrono::milliseconds timeout)
{
    auto deadline = steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(t.pid, &status, WNOHANG);
        if (done == t.pid) {
            t.pid = -1;
            how = decode(status);
            // What it wrote last is still in the terminal's queue.
            pollfd fd = {t.master, POLLIN, 0};
            while (poll(&fd, 1, 250) > 0)
                append_available(t.master, t.screen);
            return true;
        }
        if (remaining_ms(deadline) == 0)
            return false;
        pollfd fd = {t.master, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0)
            append_available(t.master, t.screen);
    }
}

std::string read_out_pipe(Terminal& t)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(t.out_pipe, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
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
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
