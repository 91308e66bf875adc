#include "program_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

// A late pipe's input, and a nearly full pipe's reader, start after this.
constexpr milliseconds LATE = 300ms;
// What a nearly full pipe holds before the program writes: its output does
// not fit in what is left.
constexpr std::size_t PIPE_SIZE = 4096;
constexpr std::size_t PIPE_FILLER = PIPE_SIZE - 16;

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

int temporary_file()
{
    char name[] = "/tmp/grade-average-test-XXXXXX";
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0)
        fail("mkstemp");
    unlink(name);
    return fd;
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

// The one loop that waits: runs `step` until it returns true, or until
// `end`; false at the deadline.  Each step does its own waiting (a poll or a
// sleep of a few milliseconds), so the loop never spins.
template <typename Step> bool within(steady_clock::time_point end, Step step)
{
    while (!step())
        if (remaining_ms(end) == 0)
            return false;
    return true;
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
    bool shell = false;
    const char* term = nullptr; // TERM for the program, instead of the test's
};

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

// The one place that starts the program.  The child gets its own process
// group, so that a deadline kills whatever it started too.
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

// Reaps the program if it has ended, keeping how it ended.
bool has_ended(Terminal& t)
{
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

// The test's ends of the program's standard streams, and what the program
// is given (its ends, closed once it has them).  Each end that the test
// writes or reads may start late.
struct Streams {
    ChildSetup child;
    int feed = -1; // its input, written by the test
    int out = -1;  // its output, read by the test
    int err = -1;
    milliseconds feed_after{0};  // the input is written only after this
    milliseconds drain_after{0}; // the output is read only after this
    std::size_t out_prefix = 0;  // what the output held before the program wrote
};

void set_up_input(Streams& streams, std::string_view input, Input in)
{
    int ends[2] = {-1, -1};
    switch (in) {
    case Input::pipe:
    case Input::late_nonblocking_pipe:
        make_pipe(ends);
        // Fed no faster than the program reads, so a write never blocks.
        set_flag(ends[1], O_NONBLOCK);
        if (in == Input::late_nonblocking_pipe) {
            set_flag(ends[0], O_NONBLOCK);
            streams.feed_after = LATE;
        }
        streams.child.in = ends[0];
        streams.feed = ends[1];
        if (input.empty())
            close_fd(streams.feed);
        break;
    case Input::file:
        streams.child.in = temporary_file();
        if (write(streams.child.in, input.data(), input.size()) !=
            static_cast<ssize_t>(input.size()))
            fail("write");
        lseek(streams.child.in, 0, SEEK_SET);
        break;
    case Input::closed:
        break;
    }
}

void set_up_output(Streams& streams, Output out)
{
    int ends[2] = {-1, -1};
    make_pipe(ends);
    streams.child.err = ends[1];
    streams.err = ends[0];

    switch (out) {
    case Output::pipe:
    case Output::reader_gone:
    case Output::nearly_full_nonblocking_pipe:
        make_pipe(ends);
        streams.child.out = ends[1];
        streams.out = ends[0];
        if (out == Output::reader_gone)
            close_fd(streams.out);
        if (out == Output::nearly_full_nonblocking_pipe) {
            if (fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(PIPE_SIZE)) < 0)
                fail("F_SETPIPE_SZ");
            const std::string filler(PIPE_FILLER, '.');
            if (write(ends[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()))
                fail("write");
            set_flag(ends[1], O_NONBLOCK);
            streams.drain_after = LATE;
            streams.out_prefix = PIPE_FILLER;
        }
        break;
    case Output::full_device:
        streams.child.out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (streams.child.out < 0)
            fail("open /dev/full");
        break;
    case Output::file_over_size_limit:
        streams.child.out = temporary_file();
        streams.child.no_file_size = true;
        break;
    case Output::closed:
        break;
    }
}

// Writes what the program's input takes now of the rest of `input`, and
// closes it once all is written or the program has closed its end.
void feed(int& fd, std::string_view input, std::size_t& written)
{
    const ssize_t n = write(fd, input.data() + written, input.size() - written);
    if (n > 0)
        written += static_cast<std::size_t>(n);
    if ((n < 0 && errno != EAGAIN) || written == input.size())
        close_fd(fd);
}

// One round of the pump: waits for an end to be ready (a late one is looked
// at again soon), then feeds the input and collects both outputs.
void pump_once(Streams& streams, std::string_view input, std::size_t& written,
               milliseconds since_start, steady_clock::time_point end, std::string& out,
               std::string& err)
{
    const bool feeding = since_start >= streams.feed_after;
    const bool draining = since_start >= streams.drain_after;
    pollfd fds[3] = {{feeding ? streams.feed : -1, POLLOUT, 0},
                     {draining ? streams.out : -1, POLLIN, 0},
                     {streams.err, POLLIN, 0}};
    if (poll(fds, 3, feeding && draining ? remaining_ms(end) : 10) <= 0)
        return;
    if (fds[0].revents != 0)
        feed(streams.feed, input, written);
    if (fds[1].revents != 0 && !append_available(streams.out, out))
        close_fd(streams.out);
    if (fds[2].revents != 0 && !append_available(streams.err, err))
        close_fd(streams.err);
}

// Feeds the input and collects both outputs until the program has closed
// them, or until `end`; false at the deadline.  Every end is closed after.
bool pump(Streams& streams, std::string_view input, steady_clock::time_point end, std::string& out,
          std::string& err)
{
    const auto started = steady_clock::now();
    std::size_t written = 0;
    const bool in_time = within(end, [&] {
        const auto since_start =
            std::chrono::duration_cast<milliseconds>(steady_clock::now() - started);
        pump_once(streams, input, written, since_start, end, out, err);
        return streams.feed < 0 && streams.out < 0 && streams.err < 0;
    });
    for (int* fd : {&streams.feed, &streams.out, &streams.err})
        close_fd(*fd);
    return in_time;
}

// The outputs have ended: the program must end too, by `end`.  Killed when
// it does not, or when the outputs did not end in time.
Finished reap(pid_t pid, bool in_time, steady_clock::time_point end)
{
    int status = 0;
    const auto exited = [&] {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(1ms);
        return false;
    };
    if (in_time && within(end, exited))
        return decode(status);
    return kill_and_reap(pid);
}

} // namespace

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

Finished run_program(std::string_view input, Input in, Output out)
{
    Streams streams;
    set_up_input(streams, input, in);
    set_up_output(streams, out);

    // Writing to a program that has closed its input must fail, not kill
    // the test; the action is put back afterwards.
    struct sigaction ignore = {};
    struct sigaction previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous);

    const pid_t pid = spawn(streams.child);
    const auto end = deadline_from_now();
    for (int* given : {&streams.child.in, &streams.child.out, &streams.child.err})
        close_fd(*given);
    std::string out_text;
    std::string err_text;
    const bool in_time = pump(streams, input, end, out_text, err_text);
    sigaction(SIGPIPE, &previous, nullptr);

    Finished how = reap(pid, in_time, end);
    how.out = out_text.erase(0, std::min(out_text.size(), streams.out_prefix));
    how.err = std::move(err_text);
    return how;
}

Terminal::~Terminal()
{
    if (job > 0)
        kill(-job, SIGKILL);
    if (pid > 0 && !ended)
        kill_and_reap(pid);
    for (int fd : {master, slave, out_pipe})
        if (fd >= 0)
            close(fd);
}

void start_on_terminal(Terminal& t, const TerminalOptions& options)
{
    if (openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0)
        fail("openpty");
    for (int fd : {t.master, t.slave})
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
            fail("fcntl");
    set_flag(t.master, O_NONBLOCK);

    ChildSetup setup;
    setup.terminal = t.slave;
    setup.in = setup.out = setup.err = t.slave;
    setup.ignore_sighup = options.ignore_sighup;
    setup.controlling = options.controlling;
    setup.shell = options.shell;
    setup.term = options.term;
    int input[2] = {-1, -1};
    if (options.in == TerminalStdin::pipe) {
        make_pipe(input);
        const std::string_view text = options.piped_input;
        if (write(input[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            fail("write");
        close_fd(input[1]);
        setup.in = input[0];
    }
    int output[2] = {-1, -1};
    if (options.out == TerminalStdout::pipe) {
        make_pipe(output);
        setup.out = output[1];
        t.out_pipe = output[0];
    }
    t.pid = spawn(setup);
    close_fd(input[0]);
    close_fd(output[1]);
}

testing::AssertionResult wait_for_text(Terminal& t, std::string_view text)
{
    return wait_for_text(t, text, deadline());
}

testing::AssertionResult wait_for_text(Terminal& t, std::string_view text, milliseconds limit)
{
    const auto shown = [&] { return t.screen.find(text) != std::string::npos; };
    within(steady_clock::now() + limit, [&] {
        if (shown() || has_ended(t))
            return true;
        read_screen(t, 20);
        return false;
    });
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
        return poll(&fd, 1, remaining_ms(end)) > 0 && !append_available(t.out_pipe, text);
    });
    if (!ended)
        return testing::AssertionFailure() << "standard output did not end within the "
                                           << "deadline; it held \"" << text << '"';
    return testing::AssertionSuccess();
}

pid_t foreground_job(const Terminal& t)
{
    return tcgetpgrp(t.master);
}

testing::AssertionResult wait_until_gone(pid_t pid)
{
    const auto gone = [&] {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(10ms);
        return false;
    };
    if (!within(deadline_from_now(), gone))
        return testing::AssertionFailure() << "process " << pid << " is still there";
    return testing::AssertionSuccess();
}

namespace {

// A process's state letter and parent, from /proc/PID/stat; false once it
// is gone.
bool read_stat(const std::string& pid, char& state, pid_t& ppid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // pid (name) state ppid ...; the name may hold spaces.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    return static_cast<bool>(rest >> state >> ppid);
}

} // namespace

char process_state(pid_t pid)
{
    char state = '?';
    pid_t ppid = 0;
    return read_stat(std::to_string(pid), state, ppid) ? state : '?';
}

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> children;
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return children;
    while (const dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        char state = '?';
        pid_t ppid = 0;
        if (pid > 0 && read_stat(entry->d_name, state, ppid) && ppid == parent)
            children.push_back(pid);
    }
    closedir(processes);
    return children;
}

int unread_input(const Terminal& t)
{
    int count = 0;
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
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

namespace {

// Ends every process the test process has started, and all that they
// started, and reaps them: after each test, passed or failed, so that no
// program, shell or `setsid` outlives its test.  The test process is a
// child subreaper (below), so what a killed shell leaves behind, such as a
// program that setsid put in a session of its own, becomes its child rather
// than init's, and is found here.
void end_every_descendant()
{
    std::vector<pid_t> found;
    const bool ended = within(deadline_from_now(), [&] {
        found = children_of(getpid());
        for (std::size_t next = 0; next < found.size(); next++) {
            const std::vector<pid_t> theirs = children_of(found[next]);
            found.insert(found.end(), theirs.begin(), theirs.end());
        }
        for (const pid_t pid : found)
            kill(pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (found.empty())
            return true;
        std::this_thread::sleep_for(10ms);
        return false;
    });
    if (!ended)
        std::fprintf(stderr, "%zu processes started by the test could not be ended\n",
                     found.size());
}

class EndEveryDescendant : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        end_every_descendant();
    }
};

[[maybe_unused]] const bool ends_every_descendant = [] {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    testing::UnitTest::GetInstance()->listeners().Append(new EndEveryDescendant);
    return true;
}();

} // namespace
