#include "platform/program_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#if defined(_WIN32)
#include <windows.h>
#else
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace txt {
namespace {
std::mutex gMutex;
std::string gOverride;
std::optional<StorageLayout> gLayoutOverride;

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

std::string Join(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != kPathSeparator) path.push_back(kPathSeparator);
    path.append(name);
    return path;
}

StorageLayout PortableLayout(const std::string& folder)
{
    StorageLayout layout;
    layout.configFile = Join(folder, "Config.ini");
    layout.downloadFolder = Join(folder, "down");
    return layout;
}

#if !defined(_WIN32)
std::string EnvironmentValue(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeFolder()
{
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::geteuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    return home;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the folder and the folders above it that are missing; errors show at the first write.
void MakeFolders(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
    }
}

StorageLayout DecideFromEnvironment()
{
    StorageInputs in;
    in.programFolder = ProgramFolder();
    in.home = HomeFolder();
    in.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    const std::string configHome =
        !in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/' ? in.xdgConfigHome : Join(in.home, ".config");
    in.userDirs = ReadWhole(Join(configHome, "user-dirs.dirs"));
    in.exists = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0;
    };
    in.writable = [](const std::string& p) { return ::access(p.c_str(), W_OK) == 0; };
    StorageLayout layout = DecideStorage(in);
    if (!layout.portableConfig) {
        const std::size_t sep = layout.configFile.find_last_of('/');
        MakeFolders(layout.configFile.substr(0, sep));
    }
    return layout;
}
#endif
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

std::string UserDownloadFolder(std::string_view userDirs, const std::string& home)
{
    // Lines of the form XDG_DOWNLOAD_DIR="$HOME/Downloads"; the last one counts.
    std::string found;
    while (!userDirs.empty()) {
        const std::size_t end = userDirs.find('\n');
        std::string_view line = userDirs.substr(0, end);
        userDirs = end == std::string_view::npos ? std::string_view() : userDirs.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
        line = line.substr(1, line.size() - 2);
        std::string value;
        if (line.substr(0, 5) == "$HOME" && (line.size() == 5 || line[5] == '/')) {
            value = home + std::string(line.substr(5));
        } else if (!line.empty() && line.front() == '/') {
            value = std::string(line);
        } else {
            continue;  // neither form that the format allows
        }
        // The format escapes with a backslash.
        std::string plain;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            plain.push_back(value[i]);
        }
        while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
        found = plain;
    }
    return found.empty() ? Join(home, "Downloads") : found;
}

StorageLayout DecideStorage(const StorageInputs& in)
{
    StorageLayout layout = PortableLayout(in.programFolder);
    // A program installed with its desktop entry is installed even where its folder may be
    // written (root, or a prefix in the user's home): its settings do not belong next to it.
    const std::string entry =
        Join(in.programFolder, std::string("../share/applications/") + kApplicationId + ".desktop");
    const bool folderIsOurs = in.writable(in.programFolder) && !in.exists(entry);

    const bool configHere = folderIsOurs || (in.exists(layout.configFile) && in.writable(layout.configFile));
    if (!configHere) {
        const std::string configHome =
            !in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/' ? in.xdgConfigHome : Join(in.home, ".config");
        // A Config.ini prepared next to the program (font, background, the site) still counts.
        if (in.exists(layout.configFile)) layout.underlyingConfigFile = layout.configFile;
        layout.configFile = Join(Join(configHome, kApplicationId), "Config.ini");
        layout.portableConfig = false;
    }
    const bool downHere = folderIsOurs || (in.exists(layout.downloadFolder) && in.writable(layout.downloadFolder));
    if (!downHere) {
        layout.downloadFolder = Join(UserDownloadFolder(in.userDirs, in.home), kDownloadSubfolder);
        layout.portableDownloads = false;
    }
    return layout;
}

StorageLayout RunStorage()
{
    {
        std::lock_guard lock(gMutex);
        if (gLayoutOverride) return *gLayoutOverride;
        if (!gOverride.empty()) return PortableLayout(gOverride);
    }
#if defined(_WIN32)
    static const StorageLayout layout = PortableLayout(ProgramFolder());
#else
    static const StorageLayout layout = DecideFromEnvironment();
#endif
    return layout;
}

void SetStorageLayoutForTesting(const StorageLayout* layout)
{
    std::lock_guard lock(gMutex);
    gLayoutOverride = layout ? std::optional<StorageLayout>(*layout) : std::nullopt;
}

std::string ConfigFilePath()
{
    return RunStorage().configFile;
}

std::string UnderlyingConfigFilePath()
{
    return RunStorage().underlyingConfigFile;
}

std::string DownloadFolder()
{
    return RunStorage().downloadFolder;
}

}  // namespace txt
