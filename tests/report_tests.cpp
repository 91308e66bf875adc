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
        EXPECT_EQ(run.exit_code, 0);
        if (program_is_wrapped()) {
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

// Nothing is checked and nothing is reported, but nothing crashes either.
TEST(OddStreams, ExitZeroWithoutCrashing)
{
    const OddStreams cases[] = {
        {"standard input closed", Input::closed, Output::pipe,
         "Enter grade 1: Enter grade 2: Enter grade 3: The average grade is: 0.00 F\n"},
        {"standard output closed", Input::pipe, Output::closed, ""},
        {"standard output on a full device", Input::pipe, Output::full_device, ""},
    };
    if (program_is_wrapped())
        GTEST_SKIP() << "POSIX descriptors only";
    for (const OddStreams& c : cases) {
        SCOPED_TRACE(c.name);
        Finished run = run_program("90 85 77\n", c.in, c.out);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, c.expected_out);
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
