// The dialogue checked against the built program on whatever system runs
// this: the end-to-end suite's harness is Linux's alone, and this is what
// Windows (MSVC's program, natively) and macOS run of it.
//
//   dialogue_check PROGRAM table   every case of the table, from a pipe
//   dialogue_check PROGRAM pause   a whole session on a pseudo-terminal,
//                                  and the pause holding it (POSIX)
//
// Exits 0 only when every case ran and passed, and says how many did.

#include <cstdio>
#include <cstring>
#include <string>

#include "child_process.h"
#include "expected_texts.h"
#include "report_cases.h"

namespace {

// For one run: a case takes milliseconds (a second under Wine), and a
// program that hangs fails the check at the first case.
const std::chrono::seconds DEADLINE(20);

// A text as a C string literal would spell it, for failure messages.
std::string shown(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text.substr(0, 400)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + (text.size() > 400 ? "\"..." : "\"");
}

int check_table(const std::string& program)
{
    int passed = 0;
    int failed = 0;
    for (const ReportCase& c : report_cases) {
        std::string expected = expected_dialogue(c.report, "");
        const Ended run = run_with_piped_input(program, input_of(c), Clock::now() + DEADLINE);
        std::string fault;
        if (!run.in_time) {
            fault = "still running at the deadline";
        } else if (run.exit_code != 0) {
            fault = "exit code " + std::to_string(run.exit_code);
        }
#ifdef _WIN32
        // Text mode ends the line with CR LF, and the command interpreter's
        // pause, which comes after, writes its own text.
        expected += "\r\n";
        if (fault.empty() && run.out.compare(0, expected.size(), expected) != 0)
            fault = "the output starts " + shown(run.out) + ", not " + shown(expected);
#else
        expected += "\n";
        if (fault.empty() && run.out != expected)
            fault = "the output is " + shown(run.out) + ", not " + shown(expected);
        if (fault.empty() && !run.err.empty())
            fault = "it wrote " + shown(run.err) + " on standard error";
#endif
        if (fault.empty()) {
            passed++;
        } else {
            failed++;
            std::printf("FAILED %s: %s\n", c.name, fault.c_str());
        }
        if (!run.in_time) {
            std::printf("the cases after %s are not run\n", c.name);
            break;
        }
    }
    std::printf("dialogue_check: %d cases of the table passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}

#ifndef _WIN32
int check_pause(const std::string& program)
{
    TerminalSession session;
    std::string fault;
    const auto deadline = Clock::now() + DEADLINE;
    const char* answers[] = {"90\n", "85\n", "77\n"};
    if (!start_on_a_terminal(session, program))
        fault = "cannot start it on a pseudo-terminal";
    for (int i = 0; i < 3 && fault.empty(); i++) {
        const std::string prompt = prompt_for(i + 1);
        if (!wait_for_screen_to_end_with(session, prompt, deadline))
            fault = "no prompt \"" + prompt + "\"";
        else
            type_on_the_terminal(session, answers[i]);
    }
    const std::string pause_text = PAUSE_TEXT;
    if (fault.empty() && !wait_for_screen_to_end_with(session, pause_text, deadline))
        fault = "no pause text";
    // A pause that does not hold ends well within this.
    if (fault.empty() && wait_for_the_end(session, Clock::now() + std::chrono::seconds(2)))
        fault = "it ended, with " + std::to_string(session.exit_code) + ", with no key pressed";
    if (fault.empty()) {
        type_on_the_terminal(session, "q");
        if (!wait_for_the_end(session, deadline))
            fault = "a key did not end the pause";
        else if (session.exit_code != 0)
            fault = "exit code " + std::to_string(session.exit_code);
    }
    // The pause asks the terminal (an xterm, as the session says) to mark
    // a paste while it waits.
    const std::string expected = prompt_for(1) + "90\r\n" + prompt_for(2) + "85\r\n" +
                                 prompt_for(3) + "77\r\n" + report_line("84.00 B") + "\r\n" +
                                 "\x1b[?2004h" + pause_text + "\x1b[?2004l\r\n";
    if (fault.empty() && session.screen != expected)
        fault = "the terminal shows " + shown(session.screen) + ", not " + shown(expected);
    close_the_session(session);
    if (!fault.empty()) {
        std::printf("FAILED the session on a pseudo-terminal: %s\nthe screen: %s\n", fault.c_str(),
                    shown(session.screen).c_str());
        return 1;
    }
    std::printf("dialogue_check: the session on a pseudo-terminal held until a key, and passed\n");
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[2], "table") == 0)
        return check_table(argv[1]);
#ifndef _WIN32
    if (argc == 3 && std::strcmp(argv[2], "pause") == 0)
        return check_pause(argv[1]);
#endif
    std::fprintf(stderr, "usage: dialogue_check PROGRAM table|pause\n");
    return 2;
}
