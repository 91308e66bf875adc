// The dialogue as a user sees it, byte for byte, from the built program.

#include <gtest/gtest.h>

#include <string>

#include "expected_texts.h"
#include "program_runner.h"
#include "report_cases.h"

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

namespace {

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
            const std::string windows = expected_dialogue(c.report, "\r\n");
            EXPECT_EQ(run.out.substr(0, windows.size()), windows);
        } else {
            EXPECT_EQ(run.out, expected_dialogue(c.report));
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
    std::string expected_out;
};

void PrintTo(const OddStreams& c, std::ostream* os)
{
    *os << c.name;
}

const std::string whole_dialogue = expected_dialogue("84.00 B");

const OddStreams odd_streams[] = {
    {"standard_input_closed", Input::closed, Output::pipe, expected_dialogue("0.00 F")},
    {"standard_output_closed", Input::pipe, Output::closed, ""},
    {"standard_output_on_a_full_device", Input::pipe, Output::full_device, ""},
    {"standard_output_to_a_reader_that_has_gone_away", Input::pipe, Output::reader_gone, ""},
    {"standard_output_to_a_file_with_a_size_limit_of_0", Input::pipe, Output::file_over_size_limit,
     ""},
    // Non-blocking descriptors, as a crashed program may leave them: the
    // grades are still waited for, and no output is dropped.
    {"non_blocking_standard_input_written_late", Input::late_nonblocking_pipe, Output::pipe,
     whole_dialogue},
    {"non_blocking_standard_output_with_little_room", Input::pipe,
     Output::nearly_full_nonblocking_pipe, whole_dialogue},
};

class OddStream : public testing::TestWithParam<OddStreams> {};

// Nothing is checked and nothing is reported, but whatever the program is
// handed, it neither crashes nor dies of a signal, and it exits with 0.
// One test a stream, so that a program that hangs fails each at its own
// deadline, side by side.
TEST_P(OddStream, ExitZeroWithoutCrashing)
{
    const OddStreams& c = GetParam();
    if (program_is_windows_build())
        GTEST_SKIP() << "POSIX descriptors only";
    // The limit would bind the wrapper (valgrind writes files of its own).
    if (c.out == Output::file_over_size_limit && program_runs_through_wrapper())
        GTEST_SKIP() << "a size limit would bind the wrapper";
    Finished run = run_program("90 85 77\n", c.in, c.out);
    EXPECT_EQ(run.signal, 0) << describe(run);
    EXPECT_EQ(run.exit_code, 0) << describe(run);
    EXPECT_EQ(run.out, c.expected_out);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Streams, OddStream, testing::ValuesIn(odd_streams),
                         [](const testing::TestParamInfo<OddStreams>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
