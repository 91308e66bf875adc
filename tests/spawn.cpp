// The harness's one way to start a child, the program or a shell, and its
// one way to wait; the start itself is tests/start_child.cpp's.

#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

// Picks the program, its wrapper and its time limit from the environment, starts it through
// start_child in a process group or session of its own, and turns its wait status into a Finished
// that describe puts into words. A harness step that fails throws through fail, which reads errno,
// so no other call may come between the failing one and it.
[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void make_pipe(int fds[2])
{
    // A write end leaked into another child would keep the pipe's reader from seeing the end.
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    // With -1 stored, a second call does nothing, even if the system has given the number to
    // another file since.
    fd = -1;
}

void set_flag(int fd, int flag)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | flag) != 0)
        fail("fcntl");
}

int remaining_ms(steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<milliseconds>(end - steady_clock::now());
    // The cast drops fractions, so 0.9 ms left gives 0, which within takes as the deadline.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

steady_clock::time_point deadline_from_now()
{
    return steady_clock::now() + deadline();
}

// Reads what `fd` has now; false at its end.
bool append_available(int fd, std::string& to)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0)
        to.append(buffer, static_cast<std::size_t>(n));
    // Nothing to read yet, or an interrupted read, is not the end; any other error counts as one.
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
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

namespace {

// The program's command line: the wrapper's words, if any, then the
// program; or the shell.
std::vector<std::string> command_for(bool shell)
{
    if (shell)
        return {"bash", "--norc", "--noprofile", "-i"};
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("GRADE_AVERAGE_WRAPPER")) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;)
            words.push_back(word);
    }
    words.push_back(program_path());
    return words;
}

} // namespace

pid_t spawn(ChildSetup setup, bool shell, const char* term)
{
    if (shell)
        setup.settings = {"PS1=$ ", "PROMPT_COMMAND=", "HISTFILE=/dev/null", "TERM=dumb"};
    else if (term != nullptr)
        setup.settings = {std::string("TERM=") + term};
    const pid_t pid = start_child(setup, command_for(shell));
    // A command not found on PATH ends here too, with ENOENT as its text.
    if (pid < 0)
        fail("fork");
    return pid;
}

// Kills the program and whatever it started, and reaps it.
Finished kill_and_reap(pid_t pid)
{
    // The child leads its own group, so -pid reaches its descendants; the second kill covers a
    // child that has not made its group yet.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    Finished how = decode(status);
    how.timed_out = true;
    return how;
}

std::string program_path()
{
    if (const char* path = std::getenv("GRADE_AVERAGE_PROGRAM"))
        return path;
    return GRADE_AVERAGE_BUILT_PROGRAM;
}

bool program_is_windows_build()
{
    const std::string path = program_path();
    // The name must be longer than the suffix: "a.exe" is compared from index 1, and ".exe" alone
    // does not match.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}

bool program_runs_through_wrapper()
{
    const char* wrapper = std::getenv("GRADE_AVERAGE_WRAPPER");
    return wrapper != nullptr && *wrapper != '\0';
}

milliseconds deadline()
{
    return program_runs_through_wrapper() ? 60s : 5s;
}

std::string describe(const Finished& how)
{
    // Tested first, because a child killed at the deadline normally has SIGKILL as its signal too.
    if (how.timed_out)
        return "killed at the deadline";
    if (how.signal != 0)
        return std::string("ended by ") + strsignal(how.signal);
    return "exited with status " + std::to_string(how.exit_code);
}
