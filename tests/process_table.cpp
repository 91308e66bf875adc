// Processes as /proc shows them: their states and parents.

#include "process_table.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <unistd.h>

#include "spawn.h"

using namespace std::chrono_literals;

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
