#include "settings/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"

namespace txt {
namespace {

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::size_t CharBytes(std::string_view s, std::size_t i)
{
    return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

unsigned char FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// The second byte of a double-byte letter in lower case. GBK holds the capitals of three other
// scripts and the Roman numerals a fixed distance below their small letters in the same row:
// fullwidth Latin (A3), Greek (A6), Cyrillic (A7, Ё included), Roman numerals Ⅰ to Ⅹ (A2).
unsigned char FoldTrail(unsigned char lead, unsigned char trail)
{
    switch (lead) {
        case 0xA3:
            return trail >= 0xC1 && trail <= 0xDA ? static_cast<unsigned char>(trail + 0x20) : trail;
        case 0xA6:
            return trail >= 0xA1 && trail <= 0xB8 ? static_cast<unsigned char>(trail + 0x20) : trail;
        case 0xA7:
            return trail >= 0xA1 && trail <= 0xC1 ? static_cast<unsigned char>(trail + 0x30) : trail;
        case 0xA2:
            return trail >= 0xF1 && trail <= 0xFA ? static_cast<unsigned char>(trail - 0x50) : trail;
        default:
            return trail;
    }
}

// Names match without regard to letter case: ASCII letters and the double-byte letters above.
// Other double-byte characters match exactly (a second byte may look like an ASCII letter).
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    while (i < a.size()) {
        const std::size_t n = CharBytes(a, i);
        if (n == 2) {
            const auto lead = static_cast<unsigned char>(a[i]);
            if (a[i] != b[i] || FoldTrail(lead, static_cast<unsigned char>(a[i + 1])) !=
                                    FoldTrail(lead, static_cast<unsigned char>(b[i + 1])))
                return false;
        } else if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i]))) {
            return false;
        }
        i += n;
    }
    return true;
}

bool IsTrailByte(unsigned char b)
{
    return b >= 0x40 && b != 0x7F && b != 0xFF;
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char b)
{
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
}

// A lead byte at i without a second byte after it: the reader of the line would take the byte
// after it (a "]", a "=") as its second byte.
bool IsLoneLead(std::string_view name, std::size_t i)
{
    return IsLeadByte(static_cast<unsigned char>(name[i])) &&
           !(i + 1 < name.size() && IsTrailByte(static_cast<unsigned char>(name[i + 1])));
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A "%" and two hexadecimal digits at i, as an escaped byte reads.
bool IsEscape(std::string_view name, std::size_t i)
{
    return name[i] == '%' && i + 2 < name.size() && IsHexDigit(name[i + 1]) && IsHexDigit(name[i + 2]);
}

// A byte that cannot stand on a line: CR, LF, NUL or a lead byte without its second byte.
bool BreaksTheLine(std::string_view name, std::size_t i)
{
    const auto b = static_cast<unsigned char>(name[i]);
    return b == '\r' || b == '\n' || b == '\0' || IsLoneLead(name, i);
}

// A section's name as it stands on its line. A name whose bytes can all stand there, and that
// holds no "%" with two hexadecimal digits after it, stands as it is, "]" and "[" included (the
// reader takes the last "]" of the line). Any other name has every byte that breaks the line
// and every "%" written as "%" and two hexadecimal digits, so that two different names never
// share a section: such a name always holds an escape, a name that stands as it is never does.
std::string SectionOnItsLine(std::string_view name)
{
    bool plain = true;
    for (std::size_t i = 0; i < name.size() && plain; ++i) plain = !BreaksTheLine(name, i) && !IsEscape(name, i);
    if (plain) return std::string(name);
    std::string out;
    out.reserve(name.size() + 8);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(b) && !IsLoneLead(name, i)) {
            out.append(name.substr(i, 2));
            ++i;
        } else if (b == '%' || BreaksTheLine(name, i)) {
            AppendEscaped(out, b);
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

// The section name that the build before this one wrote: the bytes that break a line and every
// "]" escaped, "%" never. Read only, so that places stored then are found again.
std::string EarlierSectionOnItsLine(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(b) && !IsLoneLead(name, i)) {
            out.append(name.substr(i, 2));
            ++i;
        } else if (b == ']' || BreaksTheLine(name, i)) {
            AppendEscaped(out, b);
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

// The name that SectionOnItsLine would have written as `onLine`, every escape read back.
std::string DecodedSection(std::string_view onLine)
{
    std::string out;
    for (std::size_t i = 0; i < onLine.size(); ++i) {
        if (IsEscape(onLine, i)) {
            out.push_back(static_cast<char>(std::stoi(std::string(onLine.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(onLine[i]);
        }
    }
    return out;
}

// A key's name as it stands on its line: every byte that would break the line ("=" anywhere, "["
// or ";" at its start, CR, LF, NUL, a lead byte without its second byte) is written as "%" and
// two hexadecimal digits.
std::string KeyOnItsLine(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (IsLeadByte(b) && !IsLoneLead(name, i)) {
            out.append(name.substr(i, 2));
            ++i;
            continue;
        }
        const bool breaks = BreaksTheLine(name, i) || b == '=' ||
                            ((b == '[' || b == ';') && out.find_first_not_of(" \t\v\f") == std::string::npos);
        if (breaks) {
            AppendEscaped(out, b);
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

struct Line {
    enum class Kind { Blank, Comment, Section, Entry } kind = Kind::Blank;
    std::size_t begin = 0;    // first byte of the line
    std::size_t bodyEnd = 0;  // end of the line without its line break
    std::size_t next = 0;     // first byte of the next line
    std::string_view name;    // section name or key
    std::string_view value;   // an entry's value, blanks around it dropped
};

// The line that begins at pos. A line ends at LF, CR LF or a CR alone. With `full` false only
// section headers are taken apart (enough while looking for a section).
Line ReadLine(std::string_view content, std::size_t pos, bool full)
{
    Line line;
    line.begin = pos;
    std::size_t e = pos;
    const std::size_t size = content.size();
    while (e < size && content[e] != '\n' && content[e] != '\r') ++e;
    line.bodyEnd = e;
    if (e < size && content[e] == '\r') ++e;
    if (e < size && content[e] == '\n' && (e == line.bodyEnd || content[e - 1] == '\r')) ++e;
    line.next = e;

    const std::string_view body = Trim(content.substr(line.begin, line.bodyEnd - line.begin));
    if (body.empty()) {
        line.kind = Line::Kind::Blank;
        return line;
    }
    if (body[0] == ';') {
        line.kind = Line::Kind::Comment;
        return line;
    }
    if (body[0] == '[') {
        std::optional<std::size_t> close;
        for (std::size_t i = 0; i < body.size(); i += CharBytes(body, i)) {
            if (body[i] == ']') close = i;
        }
        if (close) {
            line.kind = Line::Kind::Section;
            line.name = Trim(body.substr(1, *close - 1));
            return line;
        }
    }
    // '=' is never the second byte of a double-byte character. A line without one is a key with
    // no value.
    line.kind = Line::Kind::Entry;
    if (!full) return line;
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
        line.name = body;
    } else {
        line.name = Trim(body.substr(0, eq));
        line.value = Trim(body.substr(eq + 1));
    }
    return line;
}

struct Position {
    bool section = false;       // the section was found
    Line lastInSection;         // its header or its last line that is not blank
    std::optional<Line> entry;  // the key's line
};

// The first section of that name and the first line of the key in it; the rest of the file is
// not read.
Position Locate(std::string_view content, std::string_view section, std::string_view key)
{
    Position p;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const Line line = ReadLine(content, pos, p.section);
        pos = line.next;
        if (!p.section) {
            if (line.kind == Line::Kind::Section && SameName(line.name, section)) {
                p.section = true;
                p.lastInSection = line;
            }
            continue;
        }
        if (line.kind == Line::Kind::Section) break;
        if (line.kind != Line::Kind::Blank) p.lastInSection = line;
        if (line.kind == Line::Kind::Entry && SameName(line.name, key)) {
            p.entry = line;
            break;
        }
    }
    return p;
}

std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A file rewritten in place (its folder may not be written) goes through a record appended
// after its content: the record mark, the new content, and a closing mark that holds the
// content's length and checksum. Once the record is whole on the disk, the file reads as the
// record's content; the content is then copied to the head of the file and the file cut to its
// length, which leaves a plain INI file again. A kill at any instant leaves either the old
// content (the record is not whole) or the new one (the record is whole) readable.
// The marks hold NUL bytes, which an INI file written by the reader never holds.
constexpr std::string_view kRecordMark{"\0txtreader-record\0", 19};
constexpr std::string_view kRecordEnd{"\0txtreader-end\0", 16};
constexpr std::size_t kRecordNumbers = 16 + 8;  // the content's length and its CRC-32, in hexadecimal

std::uint32_t Crc32(std::string_view data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string Hex(std::uint64_t value, int digits)
{
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kHex[value & 0x0F];
    return out;
}

std::optional<std::uint64_t> ParseHex(std::string_view digits)
{
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!IsHexDigit(c) || (c >= 'a' && c <= 'f')) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return value;
}

std::string MakeRecord(std::string_view content)
{
    std::string record;
    record.reserve(kRecordMark.size() + content.size() + kRecordNumbers + kRecordEnd.size());
    record.append(kRecordMark);
    record.append(content);
    record.append(Hex(content.size(), 16));
    record.append(Hex(Crc32(content), 8));
    record.append(kRecordEnd);
    return record;
}

// What the bytes of a profile file hold.
struct StoredProfile {
    std::string_view content;     // what the file reads as
    std::size_t plainLength = 0;  // bytes at the head that are the content as it stands
    bool record = false;          // the content is a whole record's (not yet at the head)
};

StoredProfile ReadStored(std::string_view bytes)
{
    StoredProfile stored;
    const std::size_t mark = bytes.find(kRecordMark);
    std::string_view head = bytes.substr(0, mark);
    // Space taken for a record before it was written reads as NUL bytes after the content.
    while (!head.empty() && head.back() == '\0') head.remove_suffix(1);
    stored.content = head;
    stored.plainLength = head.size();
    if (mark == std::string_view::npos) return stored;
    std::string_view rest = bytes.substr(mark + kRecordMark.size());
    if (rest.size() < kRecordNumbers + kRecordEnd.size() || !rest.ends_with(kRecordEnd)) return stored;
    rest.remove_suffix(kRecordEnd.size());
    const std::string_view numbers = rest.substr(rest.size() - kRecordNumbers);
    const std::string_view content = rest.substr(0, rest.size() - kRecordNumbers);
    const auto length = ParseHex(numbers.substr(0, 16));
    const auto crc = ParseHex(numbers.substr(16));
    // The writer puts a record where its content can be copied to the head without reaching it.
    if (!length || !crc || *length != content.size() || *crc != Crc32(content) || content.size() > mark) return stored;
    stored.content = content;
    stored.record = true;
    return stored;
}

// Reads the whole file; nullopt when it cannot be read, an empty text when it does not exist.
// A file that is being rewritten in place is read once its writer is done.
std::optional<std::string> ReadBytes(const std::string& path, bool& exists)
{
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    FileDescriptor guard(fd);
    exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// The file's content as it reads: a whole record's content, otherwise the plain content.
std::optional<std::string> ReadExisting(const std::string& path, bool& exists)
{
    std::optional<std::string> bytes = ReadBytes(path, exists);
    if (!bytes) return bytes;
    const StoredProfile stored = ReadStored(*bytes);
    if (stored.content.size() == bytes->size()) return bytes;
    return std::string(stored.content);
}

bool PwriteAll(int fd, std::string_view data, off_t at)
{
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t sep = path.find_last_of('/');
    if (sep == std::string::npos) return ".";
    return sep == 0 ? "/" : path.substr(0, sep);
}

// The file that a symbolic link leads to, through any chain of links: the write goes there and
// the link stays. A path that is no link is itself; a loop ends at a link, which then fails.
std::string FollowLinks(const std::string& path)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return p;
        target.resize(static_cast<std::size_t>(n));
        p = target.front() == '/' ? target : FolderOf(p) + "/" + target;
    }
    return p;
}

int LockExclusive(int fd)
{
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    return locked;
}

// A file that may be written in a folder that may not: it cannot be replaced, so it is rewritten
// in place, under a lock on the file itself, through a record (see kRecordMark). The space for
// the record is taken first, so that a full disk fails before the content changes.
template <typename Fail>
void RewriteInPlace(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
                    Fail fail)
{
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.Get() < 0) fail();
    if (LockExclusive(fd.Get()) != 0) fail();
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) fail();
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd.Get(), buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }

    // First the file becomes plain again: a whole record left by a writer that stopped is copied
    // to the head, a record that is not whole is cut off.
    const StoredProfile stored = ReadStored(bytes);
    const std::string current(stored.content);
    if (stored.record) {
        if (!PwriteAll(fd.Get(), current, 0)) fail();
        if (::ftruncate(fd.Get(), static_cast<off_t>(current.size())) != 0) fail();
        if (::fsync(fd.Get()) != 0) fail();
    } else if (stored.plainLength != bytes.size()) {
        if (::ftruncate(fd.Get(), static_cast<off_t>(stored.plainLength)) != 0) fail();
        if (::fsync(fd.Get()) != 0) fail();
    }

    const std::string updated = ProfileReplace(current, section, key, value);
    if (updated == current) return;
    // A NUL in the content could be taken for a mark: such a value is not written.
    if (updated.find('\0') != std::string::npos) fail();

    // The record goes where copying its content to the head cannot reach it.
    const std::string record = MakeRecord(updated);
    const off_t recordAt = static_cast<off_t>(std::max(current.size(), updated.size()));
    const auto undo = [&]() {
        if (::ftruncate(fd.Get(), static_cast<off_t>(current.size())) == 0) ::fsync(fd.Get());
        fail();
    };
    const int reserved = ::posix_fallocate(fd.Get(), 0, recordAt + static_cast<off_t>(record.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) undo();
    if (!PwriteAll(fd.Get(), record, recordAt)) undo();
    if (::fsync(fd.Get()) != 0) undo();

    // The new content is in the file. Compacting it may fail (the disk, the system): the record
    // then stays, the file reads as it, and the next write compacts it.
    if (!PwriteAll(fd.Get(), updated, 0)) return;
    if (::ftruncate(fd.Get(), static_cast<off_t>(updated.size())) != 0) return;
    ::fsync(fd.Get());
}

}  // namespace

std::string ProfileSectionName(std::string_view section)
{
    return std::string(Trim(SectionOnItsLine(section)));
}

std::string ProfileKeyName(std::string_view key)
{
    return std::string(Trim(KeyOnItsLine(key)));
}

std::vector<std::string> ProfileSectionNamesToRead(std::string_view section)
{
    std::vector<std::string> names{ProfileSectionName(section)};
    const auto add = [&names](std::string candidate) {
        for (const std::string& n : names) {
            if (SameName(n, candidate)) return;
        }
        // A name that this build writes for some name belongs to that name alone.
        if (SameName(ProfileSectionName(DecodedSection(candidate)), candidate)) return;
        names.push_back(std::move(candidate));
    };
    // The build before this one escaped "]" and left "%" alone.
    add(std::string(Trim(EarlierSectionOnItsLine(section))));
    // The Windows profile functions write every name as it is.
    bool standsOnALine = true;
    for (std::size_t i = 0; i < section.size() && standsOnALine; ++i) standsOnALine = !BreaksTheLine(section, i);
    if (standsOnALine) add(std::string(Trim(section)));
    return names;
}

Text ProfileLookup(std::string_view content, std::string_view sectionName, std::string_view keyName)
{
    const std::string key = ProfileKeyName(keyName);
    Position p;
    for (const std::string& section : ProfileSectionNamesToRead(sectionName)) {
        p = Locate(content, section, key);
        if (p.entry) break;
    }
    if (!p.entry) return {};
    // The buffer's first 2047 bytes, also when the last of them begins a double-byte character:
    // the reader of the value decides what to do with half a character.
    return Text(Unquote(p.entry->value).substr(0, kProfileBufferBytes - 1));
}

std::string ProfileReplace(std::string_view content, std::string_view sectionName, std::string_view keyName,
                           std::string_view value)
{
    const std::string sectionOnLine = ProfileSectionName(sectionName);
    const std::string keyOnLine = ProfileKeyName(keyName);
    const std::string_view section = sectionOnLine;
    const std::string_view key = keyOnLine;
    const Position p = Locate(content, section, key);
    std::string out;
    out.reserve(content.size() + section.size() + key.size() + value.size() + 8);

    if (p.entry) {
        const Line& line = *p.entry;
        out.append(content.substr(0, line.begin));
        out.append(line.name);  // the key as the file spells it
        out.push_back('=');
        out.append(value);
        out.append(content.substr(line.bodyEnd));
        return out;
    }

    if (p.section) {
        // After the section's last line that is not blank, so that a blank line before the
        // next section stays where it is.
        const Line& after = p.lastInSection;
        out.append(content.substr(0, after.next));
        if (after.next == after.bodyEnd) out.append("\r\n");  // the file's last line had no line break
        out.append(key);
        out.push_back('=');
        out.append(value);
        out.append("\r\n");
        out.append(content.substr(after.next));
        return out;
    }

    out.append(content);
    if (!content.empty() && content.back() != '\n' && content.back() != '\r') out.append("\r\n");
    out.push_back('[');
    out.append(section);
    out.append("]\r\n");
    out.append(key);
    out.push_back('=');
    out.append(value);
    out.append("\r\n");
    return out;
}

std::string ReadProfileContent(const std::string& path)
{
    bool exists = false;
    return ReadExisting(path, exists).value_or(std::string());
}

Text ReadProfileString(const std::string& path, std::string_view section, std::string_view key)
{
    return ProfileLookup(ReadProfileContent(path), section, key);
}

std::string ProfileTemporaryPath(const std::string& path)
{
    return path + ".tmp";
}

void WriteProfileString(const std::string& givenPath, std::string_view section, std::string_view key,
                        std::string_view value)
{
    const auto fail = [&givenPath]() { throw Error("Unable to write to " + Utf8ToGbk(givenPath)); };
    // A symbolic link is written through: its target is replaced, in the target's folder.
    const std::string path = FollowLinks(givenPath);
    const std::string temporary = ProfileTemporaryPath(path);

    // A file that may not be written is not replaced either.
    struct stat old {};
    const bool hadFile = ::stat(path.c_str(), &old) == 0;
    if (hadFile && (!S_ISREG(old.st_mode) || ::access(path.c_str(), W_OK) != 0)) fail();
    if (::access(FolderOf(path).c_str(), W_OK) != 0) {
        if (!hadFile) fail();
        RewriteInPlace(path, section, key, value, fail);
        return;
    }

    // A value that the file already holds as it would be written is there: the file is not
    // rewritten, which spares the disk the auto-save's unchanged values twice a second.
    {
        bool exists = false;
        const std::optional<std::string> current = ReadExisting(path, exists);
        if (current && exists && ProfileReplace(*current, section, key, value) == *current) return;
    }

    // The temporary file doubles as the lock of the writers: take it, and make sure that it is
    // still the file of that name (another writer may have renamed it in the meantime).
    // Each retry means that another writer has just replaced the file, so the loop ends when the
    // other writers pause; a deadline, not a count, bounds it, since a busy writer can win many
    // turns in a row.
    FileDescriptor fd;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        if (std::chrono::steady_clock::now() > deadline) fail();
        fd.Reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.Get() < 0) fail();
        int locked;
        do {
            locked = ::flock(fd.Get(), LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) fail();
        struct stat held {
        }, named{};
        if (::fstat(fd.Get(), &held) != 0) fail();
        if (!S_ISREG(held.st_mode)) fail();
        if (::stat(temporary.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) break;
    }
    const auto failAndRemove = [&]() {
        ::unlink(temporary.c_str());
        fail();
    };

    // Read under the lock, so that no other writer's value is lost. A file that exists but cannot
    // be read is never replaced: that would lose everything it holds.
    bool exists = false;
    const std::optional<std::string> current = ReadExisting(path, exists);
    if (!current) failAndRemove();
    const std::string updated = ProfileReplace(*current, section, key, value);

    struct stat now {};
    const mode_t mode = exists && ::stat(path.c_str(), &now) == 0 ? (now.st_mode & 07777) : mode_t{0};
    if (::ftruncate(fd.Get(), 0) != 0) failAndRemove();
    if (!WriteAll(fd.Get(), updated)) failAndRemove();
    if (exists && ::fchmod(fd.Get(), mode) != 0) failAndRemove();
    if (::fsync(fd.Get()) != 0) failAndRemove();
    if (::rename(temporary.c_str(), path.c_str()) != 0) failAndRemove();
}

}  // namespace txt
