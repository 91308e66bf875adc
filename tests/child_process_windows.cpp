// The child process on Windows, through Win32 alone: it builds with MSVC and
// MinGW, and runs natively or under Wine.  Anonymous pipes cannot be waited
// on, so a thread of its own writes the input and one reads each output.

#include "child_process.h"

#include <windows.h>

namespace {

struct Writing {
    HANDLE pipe;
    const std::string* text;
};

DWORD WINAPI write_all(void* argument)
{
    const auto* w = static_cast<Writing*>(argument);
    std::size_t written = 0;
    while (written < w->text->size()) {
        const std::size_t left = w->text->size() - written;
        const DWORD chunk = left > 65536 ? 65536 : static_cast<DWORD>(left);
        DWORD n = 0;
        // Fails once the program has ended, or closed its input.
        if (!WriteFile(w->pipe, w->text->data() + written, chunk, &n, nullptr) || n == 0)
            break;
        written += n;
    }
    CloseHandle(w->pipe);
    return 0;
}

struct Reading {
    HANDLE pipe;
    std::string* text;
};

DWORD WINAPI read_all(void* argument)
{
    const auto* r = static_cast<Reading*>(argument);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(r->pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        r->text->append(buffer, n);
    CloseHandle(r->pipe);
    return 0;
}

// A pipe whose `child` end the program inherits, and the other end not.
bool make_pipe(HANDLE& read_end, HANDLE& write_end, bool child_reads)
{
    SECURITY_ATTRIBUTES inherited{};
    inherited.nLength = sizeof inherited;
    inherited.bInheritHandle = TRUE;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0))
        return false;
    return SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0) != 0;
}

DWORD milliseconds_left(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(left);
}

} // namespace

Ended run_with_piped_input(const std::string& program, const std::string& input,
                           Clock::time_point deadline)
{
    Ended ended;
    HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
    if (!make_pipe(in_read, in_write, true) || !make_pipe(out_read, out_write, false) ||
        !make_pipe(err_read, err_write, false))
        return ended;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    std::string command_line = "\"" + program + "\"";
    PROCESS_INFORMATION process{};
    // Suspended until it is in a job, which the deadline ends with whatever
    // it started (the command interpreter of its pause).
    const BOOL started =
        CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    CloseHandle(in_read);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (!started) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        CloseHandle(err_read);
        ended.err = "cannot start " + program;
        return ended;
    }
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    Writing writing{in_write, &input};
    Reading out{out_read, &ended.out};
    Reading err{err_read, &ended.err};
    HANDLE threads[3] = {
        CreateThread(nullptr, 0, write_all, &writing, 0, nullptr),
        CreateThread(nullptr, 0, read_all, &out, 0, nullptr),
        CreateThread(nullptr, 0, read_all, &err, 0, nullptr),
    };
    ended.in_time =
        WaitForSingleObject(process.hProcess, milliseconds_left(deadline)) == WAIT_OBJECT_0;
    // Ends what is left (all of it, at the deadline), which closes the
    // pipes' other ends, so that the threads finish.
    TerminateJobObject(job, 1);
    // The threads use this frame: if they cannot finish, neither can the check.
    if (WaitForMultipleObjects(3, threads, TRUE, 10000) != WAIT_OBJECT_0) {
        static const char message[] = "the program's pipes stayed open after it ended\n";
        DWORD n = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &n, nullptr);
        ExitProcess(3);
    }
    for (HANDLE thread : threads)
        CloseHandle(thread);
    DWORD code = 0;
    if (ended.in_time && GetExitCodeProcess(process.hProcess, &code))
        ended.exit_code = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return ended;
}
