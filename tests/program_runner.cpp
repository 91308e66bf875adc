// The program run once on pipes or files, to its end: its input written
// as it reads, both outputs collected, each wait with a deadline.

#include "program_runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "spawn.h"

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

int temporary_file()
{
    char name[] = "/tmp/grade-average-test-XXXXXX";
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0)
        fail("mkstemp");
    unlink(name);
    return fd;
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

Finished run_program_once(std::string_view input, Input in, Output out)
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

} // namespace

// Wine's launcher now and then fails to start a program at all, and says
// so in the program's place ("Application could not be started", as
// tests/wine_machine.py meets it for the installer): the program never
// ran, so it is run again, twice at most.  A program that cannot start
// for good fails all three times.
Finished run_program(std::string_view input, Input in, Output out)
{
    Finished how = run_program_once(input, in, out);
    for (int attempt = 1; attempt < 3 && program_is_windows_build() && how.exit_code != 0 &&
                          how.out.find("Application could not be started") != std::string::npos;
         attempt++)
        how = run_program_once(input, in, out);
    return how;
}
