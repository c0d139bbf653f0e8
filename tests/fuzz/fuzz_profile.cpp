// The profile engine on any file content and any names: a written value reads back, a second
// write of it changes nothing, every byte outside the changed line stays, and two different
// names never share a section.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/profile_file.h"

#include "fuzz_check.h"

using namespace txt;

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
// A name without the blanks that a name's line drops around it (a CR there is part of the name).
std::string WithoutBlanksAround(const std::string& name)
{
    std::size_t b = 0;
    std::size_t e = name.size();
    while (b < e && IsBlank(name[b]) && name[b] != '\r') ++b;
    while (e > b && IsBlank(name[e - 1]) && name[e - 1] != '\r') --e;
    return name.substr(b, e - b);
}
// A value as WriteConfig's callers give it: one line, at most 2047 bytes, and of a form that
// reads back as it stands (no blanks around it, no quotes around it).
bool ReadsBackAsItStands(const std::string& v)
{
    if (v.empty() || v.size() > kProfileBufferBytes - 1) return false;
    if (v.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    if (IsBlank(v.front()) || IsBlank(v.back())) return false;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(128);
    const std::string key = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRandomLengthString(3000);
    const std::string content = in.ConsumeRemainingBytesAsString();

    const std::string sectionOnLine = ProfileSectionName(section);
    const std::string keyOnLine = ProfileKeyName(key);
    FUZZ_CHECK(sectionOnLine.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    FUZZ_CHECK(keyOnLine.find_first_of(std::string("\r\n\0=", 4)) == std::string::npos);
    FUZZ_CHECK(ProfileSectionName(section) == sectionOnLine);
    // Two names share a section only when they are the same name but for blanks around it.
    if (ProfileSectionName(key) == sectionOnLine) FUZZ_CHECK(WithoutBlanksAround(key) == WithoutBlanksAround(section));

    (void)ProfileLookup(content, section, key);
    if (!ReadsBackAsItStands(value)) return 0;

    const std::string written = ProfileReplace(content, section, key, value);
    FUZZ_CHECK(ProfileLookup(written, section, key) == value);
    FUZZ_CHECK(ProfileReplace(written, section, key, value) == written);

    // What the write removed from the old content lies within one line.
    std::size_t prefix = 0;
    while (prefix < content.size() && prefix < written.size() && content[prefix] == written[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < content.size() - prefix && suffix < written.size() - prefix &&
           content[content.size() - 1 - suffix] == written[written.size() - 1 - suffix])
        ++suffix;
    const std::string removed = content.substr(prefix, content.size() - prefix - suffix);
    FUZZ_CHECK(removed.find_first_of("\r\n") == std::string::npos);
    return 0;
}
