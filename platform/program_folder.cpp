#include "platform/program_folder.h"

#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace txt {
namespace {
std::mutex gMutex;
std::string gOverride;

std::string ExecutablePath()
{
#if defined(_WIN32)
    char buffer[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return std::string(buffer, n);
#else
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
#endif
}
}  // namespace

std::string ProgramFolder()
{
    {
        std::lock_guard lock(gMutex);
        if (!gOverride.empty()) return gOverride;
    }
    const std::string exe = ExecutablePath();
    const std::size_t sep = exe.find_last_of(kPathSeparator);
    if (sep == std::string::npos) return ".";
    return sep == 0 ? exe.substr(0, 1) : exe.substr(0, sep);
}

void SetProgramFolderForTesting(const std::string& folder)
{
    std::lock_guard lock(gMutex);
    gOverride = folder;
}

}  // namespace txt
