// Starting a child: its command line and environment made before the fork,
// and what the child does between fork and exec.

#include "start_child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

// Linux's <unistd.h> declares it, macOS's does not.
extern char** environ; // NOLINT(readability-redundant-declaration)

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

// The program a command's first word names: itself where it names a
// folder, else the first executable of that name on PATH ("" for none).
std::string program_of(const std::string& word)
{
    if (word.find('/') != std::string::npos)
        return word;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate =
            (end > start ? folders.substr(start, end - start) : std::string(".")) + "/" + word;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// In the child, after the fork, async-signal-safe calls only: a session of
// its own on the terminal (or a process group of its own), the three
// standard descriptors (every other descriptor of the test process is
// close-on-exec, so only these reach the program), default signal actions
// and an empty mask, whatever the test process has, and the file size limit.
[[noreturn]] void become_program(const ChildSetup& setup, const char* program, char* const argv[],
                                 char* const envp[])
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
    execve(program, argv, envp);
    _exit(127);
}

} // namespace

pid_t start_child(const ChildSetup& setup, const std::vector<std::string>& command)
{
    std::vector<std::string> words = command;
    const std::string program = words.empty() ? "" : program_of(words[0]);
    if (program.empty()) {
        errno = ENOENT;
        return -1;
    }
    // The settings first, where they win over inherited ones.
    std::vector<std::string> settings = setup.settings;
    for (char** variable = environ; *variable != nullptr; variable++)
        settings.emplace_back(*variable);
    const std::vector<char*> argv = pointers_to(words);
    const std::vector<char*> envp = pointers_to(settings);
    const pid_t pid = fork();
    if (pid == 0)
        become_program(setup, program.c_str(), argv.data(), envp.data());
    return pid;
}
