// The profile (INI) file as the Windows profile functions read and write it: sections and keys
// matched without regard to letter case, GBK text, CR LF line ends, one value per call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utils.h"

namespace txt {

// A value comes back through a 2048-byte buffer: at most 2047 bytes of it.
inline constexpr std::size_t kProfileBufferBytes = 2048;

// Section and key names as they stand in the file; blanks around a name are dropped.
// A section name stands as it is ("[" and "]" included) unless it holds a byte that would break
// its line (CR, LF, NUL, a lead byte without its second byte) or a "%" followed by two
// hexadecimal digits; such a name has each of those bytes and every "%" written as "%" and two
// upper-case hexadecimal digits, so that two different names never share a section (beyond
// letter case and blanks around them).
// A key name has each byte that would break its line (CR, LF, NUL, a "=", a "[" or ";" at its
// start, a lead byte without its second byte) written so. ProfileLookup and ProfileReplace map
// their names.
std::string ProfileSectionName(std::string_view section);
std::string ProfileKeyName(std::string_view key);

// The section names a lookup tries, in order: the name as ProfileSectionName writes it, then as
// the build before wrote it ("]" as "%5D", "%" as it is) and as the Windows profile functions
// write it (as it is), each only when no other name is written so today.
std::vector<std::string> ProfileSectionNamesToRead(std::string_view section);

// The value stored under key in section of a profile file's content; empty when the section or
// the key is missing or the value is empty. The first of repeated sections or keys counts; the
// section names are tried in the order of ProfileSectionNamesToRead, the first that holds the
// key counts. A write always goes to the first of them.
// Blanks around names and values are dropped, and so is one pair of quotes around a value.
Text ProfileLookup(std::string_view content, std::string_view section, std::string_view key);

// The content with key in section set to value. Every other byte stays as it was: a stored key's
// line is replaced, a new key goes after the last line of the section, a new section at the end.
std::string ProfileReplace(std::string_view content, std::string_view section, std::string_view key,
                           std::string_view value);

// The file's whole content; empty when it does not exist or cannot be read. Never throws.
std::string ReadProfileContent(const std::string& path);

// ProfileLookup on the file as it is now. Never throws.
Text ReadProfileString(const std::string& path, std::string_view section, std::string_view key);

// Stores the value, replacing the file atomically: the new content goes to a temporary file in
// the same folder, is flushed to disk and renamed over the old file, so that the file holds
// either the old or the new content whatever happens. When the file cannot be written, throws
// Error("Unable to write to <path>") and leaves the old file byte for byte. Writers of the same
// file take turns through a lock on the temporary file.
// A symbolic link is written through to its target and stays a link. A file that may be written
// in a folder that may not is rewritten in place, under a lock on the file itself: the new
// content is first appended as a record that carries its length and checksum and is flushed to
// disk, then copied to the head of the file and the file cut to its length. A kill at any instant
// leaves the old or the new content readable; readers (ReadProfileContent) take a whole record
// for the file's content and ignore a record that is not whole, and the next write compacts it.
void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// Name of the temporary file that a write of path goes through.
std::string ProfileTemporaryPath(const std::string& path);

}  // namespace txt
