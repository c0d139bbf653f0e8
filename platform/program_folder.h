// The folder of the program's own executable file, where Config.ini and "down" live.
#pragma once

#include <string>

namespace txt {

// Native path of the executable's folder, without a trailing separator.
std::string ProgramFolder();

// Tests run the windows in-process against a temporary program folder; empty restores the real one.
void SetProgramFolderForTesting(const std::string& folder);

// The native path separator, for building paths below ProgramFolder().
#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace txt
