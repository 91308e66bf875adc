// The end-to-end suite's main: GoogleTest's, with the test process made a
// child subreaper and every process a test started ended after it.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process_table.h"
#include "spawn.h"

using namespace std::chrono_literals;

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

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // What a killed shell leaves behind, such as a program that setsid put
    // in a session of its own, becomes this process's child, not init's.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    testing::UnitTest::GetInstance()->listeners().Append(new EndEveryDescendant);
    return RUN_ALL_TESTS();
}
