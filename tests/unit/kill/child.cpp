// Runs a piece of work in a child process with the kill switch armed.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kill_switch.h"

namespace killswitch {

int RunInChild(int killAt, const std::function<void()>& work, bool unprivileged)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        Arm(killAt);
        try {
            work();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace killswitch
