// The harness's one way to start a child: its command line, its
// environment, and what the child does between fork and exec.

#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void make_pipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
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

// The strings as execve takes them, ended by a null pointer.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The program's command line: the wrapper's words, if any, then the
// program; or the shell.
std::vector<std::string> command_for(const ChildSetup& setup)
{
    if (setup.shell)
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

// The child's environment: the test's, after the settings that the child
// needs, which come first, where they win over inherited ones.
std::vector<std::string> environment_for(const ChildSetup& setup)
{
    std::vector<std::string> settings;
    if (setup.shell)
        settings = {"PS1=$ ", "PROMPT_COMMAND=", "HISTFILE=/dev/null", "TERM=dumb"};
    else if (setup.term != nullptr)
        settings = {std::string("TERM=") + setup.term};
    for (char** variable = environ; *variable != nullptr; variable++)
        settings.emplace_back(*variable);
    return settings;
}

// In the child, after the fork, async-signal-safe calls only: a session of
// its own on the terminal (or a process group of its own), the three
// standard descriptors (every descriptor of the test process is
// close-on-exec, so only these reach the program), default signal actions
// and an empty mask, whatever the test process has, and the file size limit.
[[noreturn]] void become_program(const ChildSetup& setup, char* const argv[], char* const envp[])
{
    if (setup.terminal >= 0) {
        setsid();
        if (setup.controlling)
            ioctl(setup.terminal, TIOCSCTTY, 0);
    } else {
        setpgid(0, 0);
    }

    const int sources[3] = {setup.in, setup.out, setup.err};
    int copies[3];
    for (int i = 0; i < 3; i++)
        copies[i] = sources[i] >= 0 ? fcntl(sources[i], F_DUPFD_CLOEXEC, 10) : -1;
    for (int i = 0; i < 3; i++) {
        if (copies[i] >= 0)
            dup2(copies[i], i);
        else
            close(i);
    }

    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; signal_number++)
        sigaction(signal_number, &action, nullptr);
    if (setup.ignore_sighup) {
        action.sa_handler = SIG_IGN;
        sigaction(SIGHUP, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (setup.no_file_size) {
        const rlimit size = {0, 0};
        setrlimit(RLIMIT_FSIZE, &size);
    }
    execvpe(argv[0], argv, envp);
    _exit(127);
}

} // namespace

pid_t spawn(const ChildSetup& setup)
{
    std::vector<std::string> words = command_for(setup);
    std::vector<std::string> settings = environment_for(setup);
    const std::vector<char*> argv = pointers_to(words);
    const std::vector<char*> envp = pointers_to(settings);
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        become_program(setup, argv.data(), envp.data());
    return pid;
}

// Kills the program and whatever it started, and reaps it.
Finished kill_and_reap(pid_t pid)
{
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
    if (how.timed_out)
        return "killed at the deadline";
    if (how.signal != 0)
        return std::string("ended by ") + strsignal(how.signal);
    return "exited with status " + std::to_string(how.exit_code);
}
