// The dialogue as a user sees it, byte for byte, from the built program.

#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"
#include "report_cases.h"

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

namespace {

const std::string prompts = "Enter grade 1: Enter grade 2: Enter grade 3: ";

std::string expected_output(const ReportCase& c, const char* line_end = "\n")
{
    return prompts + "The average grade is: " + c.report + line_end;
}

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, FromPipeAndFile)
{
    const ReportCase& c = GetParam();
    for (Input in : {Input::pipe, Input::file}) {
        SCOPED_TRACE(in == Input::pipe ? "from a pipe" : "from a file");
        Finished run = run_program(input_of(c), in);
        ASSERT_FALSE(run.timed_out) << "output so far: \"" << run.out << '"';
        EXPECT_EQ(run.exit_code, 0) << describe(run);
        if (program_is_windows_build()) {
            // The Windows program's text mode ends the line with CR LF, and
            // under Wine the interpreter's pause writes its own text after it.
            const std::string windows = expected_output(c, "\r\n");
            EXPECT_EQ(run.out.substr(0, windows.size()), windows);
        } else {
            EXPECT_EQ(run.out, expected_output(c));
            EXPECT_EQ(run.err, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Report, testing::ValuesIn(report_cases),
                         [](const testing::TestParamInfo<ReportCase>& param) {
                             return std::string(param.param.name);
                         });

struct OddStreams {
    const char* name;
    Input in;
    Output out;
    const char* expected_out;
};

const char whole_dialogue[] =
    "Enter grade 1: Enter grade 2: Enter grade 3: The average grade is: 84.00 B\n";

// Nothing is checked and nothing is reported, but whatever the program is
// handed, it neither crashes nor dies of a signal, and it exits with 0.
TEST(OddStreams, ExitZeroWithoutCrashing)
{
    const OddStreams cases[] = {
        {"standard input closed", Input::closed, Output::pipe,
         "Enter grade 1: Enter grade 2: Enter grade 3: The average grade is: 0.00 F\n"},
        {"standard output closed", Input::pipe, Output::closed, ""},
        {"standard output on a full device", Input::pipe, Output::full_device, ""},
        {"standard output to a reader that has gone away", Input::pipe, Output::reader_gone, ""},
        {"standard output to a file with a size limit of 0", Input::pipe,
         Output::file_over_size_limit, ""},
        // Non-blocking descriptors, as a crashed program may leave them:
        // the grades are still waited for, and no output is dropped.
        {"non-blocking standard input, written late", Input::late_nonblocking_pipe, Output::pipe,
         whole_dialogue},
        {"non-blocking standard output with little room", Input::pipe,
         Output::nearly_full_nonblocking_pipe, whole_dialogue},
    };
    if (program_is_windows_build())
        GTEST_SKIP() << "POSIX descriptors only";
    for (const OddStreams& c : cases) {
        // The limit would bind the wrapper (valgrind writes files of its own).
        if (c.out == Output::file_over_size_limit && program_runs_through_wrapper())
            continue;
        SCOPED_TRACE(c.name);
        Finished run = run_program("90 85 77\n", c.in, c.out);
        EXPECT_EQ(run.signal, 0) << describe(run);
        EXPECT_EQ(run.exit_code, 0) << describe(run);
        EXPECT_EQ(run.out, c.expected_out);
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
