// The folder of the program's own executable file, and where this run keeps Config.ini and its
// downloads: next to the program (portable), or in the user's own folders (installed).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace txt {

// The one reverse-DNS name of the program: desktop entry, metainfo, icon, settings folder.
inline constexpr char kApplicationId[] = "org.lanzhoumoying.TxtReader";
// The folder below the user's download folder that an installed reader saves novels in.
inline constexpr char kDownloadSubfolder[] = "txtreader";

// Native path of the executable's folder, without a trailing separator.
std::string ProgramFolder();

// Tests run the windows in-process against a temporary program folder; empty restores the real one.
// While it is set, Config.ini and "down" are in that folder.
void SetProgramFolderForTesting(const std::string& folder);

// The native path separator, for building paths below ProgramFolder().
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Where a run keeps its settings file and saves its downloads.
struct StorageLayout {
    std::string configFile;      // full path of Config.ini
    std::string downloadFolder;  // full path of the folder downloads are saved in
    bool portableConfig = true;  // Config.ini next to the program
    bool portableDownloads = true;
    // A Config.ini next to the program that this run does not write (it or its folder may not be
    // written): read underneath configFile, for the values that configFile does not hold.
    // Empty when there is none or configFile is that file.
    std::string underlyingConfigFile;
};

// What the decision looks at; the file system is asked through the two functions.
struct StorageInputs {
    std::string programFolder;
    std::string home;                                  // $HOME
    std::string xdgConfigHome;                         // $XDG_CONFIG_HOME, empty when unset
    std::string userDirs;                              // content of $XDG_CONFIG_HOME/user-dirs.dirs, empty when missing
    std::function<bool(const std::string&)> exists;    // a file or folder of that path exists
    std::function<bool(const std::string&)> writable;  // this user may write it
};

// Portable where the program's folder is writable and holds no installed program; otherwise
// Config.ini is <config home>/<id>/Config.ini and downloads go to the user's download folder,
// in a subfolder named after the program. A Config.ini or a "down" next to the program that
// exists and may be written is used wherever the program lives; one that exists but may not be
// written is still read, underneath the user's Config.ini.
StorageLayout DecideStorage(const StorageInputs& in);

// The user's download folder as xdg-user-dir DOWNLOAD gives it: XDG_DOWNLOAD_DIR of
// user-dirs.dirs ("$HOME/..." or an absolute path), else <home>/Downloads.
std::string UserDownloadFolder(std::string_view userDirs, const std::string& home);

// The layout of this run, decided at the first call (start-up) from the environment and used for
// the whole run; creates the settings folder of an installed reader. While tests set a program
// folder, the portable layout in that folder.
StorageLayout RunStorage();

// Tests stand for an installed run with a layout of their own; nullptr ends it.
void SetStorageLayoutForTesting(const StorageLayout* layout);

// Full path of Config.ini for this run.
std::string ConfigFilePath();
// Full path of the Config.ini read underneath it (StorageLayout::underlyingConfigFile); empty
// when there is none.
std::string UnderlyingConfigFilePath();
// The folder that downloads are saved in for this run.
std::string DownloadFolder();

}  // namespace txt
