// Texts of errors shown to the user: the general error report's full stop, and the Chinese
// messages about files that keep the system's own reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_utils.h"

namespace txt {

// The message of the general error report: a full stop is added after a last character that
// sorts after ".", unless the message ends with a Chinese full stop.
Text WithFullStop(const Text& message);

// The system's reason for an error number as the C library words it in the user's language
// (UTF-8 under a UTF-8 locale), without a full stop at its end.
std::string SystemReason(int error);

// Why a file could not be opened or written.
enum class FileProblem {
    Folder,        // the name is a folder's
    NotAFile,      // a device, a pipe, a socket
    NoPermission,  // the user may not read (or write) it
    Missing,       // gone since it was chosen: moved, renamed, deleted
    TooLarge,      // more than the reader can hold
    Unreadable,    // reading failed (a disk error, a file system gone)
    Unwritable,    // writing failed (a full disk, a size limit)
    Uncreatable,   // the new file could not be made or put in place
};

// The problem an error number of open or read names.
FileProblem OpenProblem(int error);

// "无法打开“<file>”：<why>（<reason>）。" and its kin, in UTF-8: `file` and `reason` in UTF-8,
// the reason left out when empty. For TooLarge the reason is the file's size and the limit.
std::string FileProblemText(FileProblem problem, std::string_view file, std::string_view reason);

// A number of bytes as a person reads it: "512 字节", "3.5 KB", "1.2 GB".
std::string ByteCountText(std::uint64_t bytes);

}  // namespace txt
