#include "reader/book.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <cstdint>

#include "base/error_text.h"
#include "platform/codepage.h"

namespace txt {

void ApplyLoadingRuleInPlace(std::string& bytes)
{
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
    const std::string_view in = bytes;
    const char* const data = in.data();
    const std::size_t n = in.size();

    // First pass: where a byte must be inserted. Only CR and LF bytes matter; jump between
    // them, and tell by the lead bytes in front of each whether a character carries it along.
    // Each insert is the offset of the byte it goes before, shifted left by one, with the low
    // bit set for an LF (after a CR) and clear for a CR (before an LF). Room for a line every
    // 64 bytes is only reserved address space until used, so the list seldom grows by copying.
    std::vector<std::uint64_t> inserts;
    inserts.reserve(n / 64);
    const auto next = [&](char c, std::size_t from) {
        const void* p = from < n ? std::memchr(data + from, c, n - from) : nullptr;
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - data) : n;
    };
    std::size_t nextCr = next('\r', 0);
    std::size_t nextLf = next('\n', 0);
    std::size_t known = 0;  // an offset known to start a character
    while (true) {
        const std::size_t pos = std::min(nextCr, nextLf);
        if (pos >= n) break;
        const bool isCr = pos == nextCr;
        known = CharacterStartAfter(in, known, pos);
        if (known != pos) {  // a trail byte: carried along unchanged
            if (isCr)
                nextCr = next('\r', pos + 1);
            else
                nextLf = next('\n', pos + 1);
            continue;
        }
        if (isCr && pos + 1 < n && data[pos + 1] == '\n') {
            known = pos + 2;
            nextCr = next('\r', pos + 2);
            nextLf = next('\n', pos + 2);
        } else if (isCr) {
            inserts.push_back((std::uint64_t{pos + 1} << 1) | 1u);
            known = pos + 1;
            nextCr = next('\r', pos + 1);
        } else {
            inserts.push_back(std::uint64_t{pos} << 1);
            known = pos + 1;
            nextLf = next('\n', pos + 1);
        }
    }
    if (inserts.empty()) return;

    // Second pass, in place from the back: each piece moves right by the inserts before it.
    bytes.resize(n + inserts.size());
    char* const out = bytes.data();
    std::size_t sourceEnd = n;
    std::size_t targetEnd = n + inserts.size();
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
        const auto at = static_cast<std::size_t>(*it >> 1);
        const std::size_t length = sourceEnd - at;
        targetEnd -= length;
        std::memmove(out + targetEnd, out + at, length);
        out[--targetEnd] = (*it & 1u) ? '\n' : '\r';
        sourceEnd = at;
    }
}

Text ApplyLoadingRule(std::string_view fileBytes)
{
    Text text(fileBytes);
    ApplyLoadingRuleInPlace(text);
    return text;
}

namespace {
// A large book fills its buffer faster in large pages: a hundred megabytes of small pages
// cost tens of thousands of page faults, which are slow on virtual machines.
void AdviseLargePages(char* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kPage = 4096;
    if (size < (8u << 20)) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}
}  // namespace

namespace {
// Room for the text, the line breaks the loading rule adds and the view's positions.
std::string Reserved(std::uint64_t size, const std::string& path)
{
    std::string data;
    if (size == 0) return data;
    try {
        // Room for the line breaks the loading rule may add, so it seldom has to move the text.
        data.reserve(static_cast<std::size_t>(size) + static_cast<std::size_t>(size) / 32 + 64);
    } catch (const std::exception&) {
        throw FileReadError(FileProblem::TooLarge, path, ByteCountText(size));
    }
    AdviseLargePages(data.data(), data.capacity());
    return data;
}
}  // namespace

FileReadError::FileReadError(FileProblem problem, const std::string& path, const std::string& reason)
    : Error(Utf8ToGbk(FileProblemText(problem, path, reason))), problem_(problem)
{
}

std::string ReadWholeFile(const std::string& path)
{
#if !defined(_WIN32)
    // Not blocking: a named pipe is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw FileReadError(OpenProblem(error), path, SystemReason(error));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        throw FileReadError(FileProblem::Unreadable, path, SystemReason(error));
    }
    if (S_ISDIR(st.st_mode)) throw FileReadError(FileProblem::Folder, path, {});
    if (!S_ISREG(st.st_mode)) throw FileReadError(FileProblem::NotAFile, path, {});
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxBookFileBytes)
        throw FileReadError(FileProblem::TooLarge, path,
                            ByteCountText(size) + "，最多 " + ByteCountText(kMaxBookFileBytes));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string data = Reserved(size, path);
    std::array<char, 1 << 16> chunk{};
    while (true) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            throw FileReadError(error == EISDIR ? FileProblem::Folder : FileProblem::Unreadable, path,
                                SystemReason(error));
        }
        if (got == 0) break;
        // A file that grows while it is read stops at the limit too.
        if (data.size() + static_cast<std::size_t>(got) > kMaxBookFileBytes)
            throw FileReadError(FileProblem::TooLarge, path, "最多 " + ByteCountText(kMaxBookFileBytes));
        try {
            data.append(chunk.data(), static_cast<std::size_t>(got));
        } catch (const std::exception&) {
            throw FileReadError(FileProblem::TooLarge, path, ByteCountText(data.size()));
        }
    }
    return data;
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        const int error = errno;
        throw FileReadError(OpenProblem(error), path, SystemReason(error));
    }
    std::string data;
    std::array<char, 1 << 16> chunk{};
    while (true) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
        data.append(chunk.data(), got);
        if (got < chunk.size()) break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw FileReadError(FileProblem::Unreadable, path, {});
    return data;
#endif
}

namespace {

constexpr const char* kHeadingPattern =
    "\xB5\xDA.*?\xD5\xC2\\s*.*?\\s|"  // 第 … 章
    "\xB5\xDA.*?\xBB\xD8\\s*.*?\\s|"  // 第 … 回
    "\xB5\xDA.*?\xBD\xDA\\s*.*?\\s|"  // 第 … 节
    "\xB5\xDA.*?\xBC\xAF\\s*.*?\\s|"  // 第 … 集
    "\xB5\xDA.*?\xBE\xED\\s*.*?\\s";  // 第 … 卷

// Layout of PCRE2's character tables: lower-case, flip-case, class bits, ctype bits.
constexpr std::size_t kTablesLength = 1088;
constexpr std::size_t kClassBitsOffset = 512;
constexpr std::size_t kCtypesOffset = 832;
constexpr unsigned char kCtypeSpace = 0x01;

// C-locale tables from pcre2_maketables, with VT taken out of \s as the older PCRE had it.
const unsigned char* HeadingTables()
{
    static std::array<unsigned char, kTablesLength> tables{};
    static std::once_flag once;
    std::call_once(once, [] {
#if !defined(_WIN32)
        locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        locale_t previous = uselocale(c);
        const uint8_t* made = pcre2_maketables(nullptr);
        uselocale(previous);
        freelocale(c);
#else
        const uint8_t* made = pcre2_maketables(nullptr);
#endif
        std::memcpy(tables.data(), made, kTablesLength);
        pcre2_maketables_free(nullptr, made);
        tables[kClassBitsOffset + 0x0B / 8] &= static_cast<unsigned char>(~(1u << (0x0B % 8)));
        tables[kCtypesOffset + 0x0B] &= static_cast<unsigned char>(~kCtypeSpace);
    });
    return tables.data();
}

}  // namespace

struct HeadingScanner::Impl {
    pcre2_compile_context* context = nullptr;
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
};

HeadingScanner::HeadingScanner(Engine engine) : impl_(new Impl)
{
    impl_->context = pcre2_compile_context_create(nullptr);
    pcre2_set_character_tables(impl_->context, HeadingTables());
    pcre2_set_newline(impl_->context, PCRE2_NEWLINE_ANY);
    int error = 0;
    PCRE2_SIZE offset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kHeadingPattern), PCRE2_ZERO_TERMINATED, 0, &error,
                                &offset, impl_->context);
    if (!impl_->code) {
        pcre2_compile_context_free(impl_->context);
        delete impl_;
        throw Error("The heading pattern does not compile.");
    }
    if (engine == Engine::Jit) jit_ = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
    impl_->match = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
}

HeadingScanner::~HeadingScanner()
{
    pcre2_match_data_free(impl_->match);
    pcre2_code_free(impl_->code);
    pcre2_compile_context_free(impl_->context);
    delete impl_;
}

const char* HeadingScanner::Pattern()
{
    return kHeadingPattern;
}

void HeadingScanner::Scan(std::string_view text, const std::function<bool(std::string_view)>& onHeading) const
{
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const uint32_t options = PCRE2_NOTEMPTY | (jit_ ? 0u : PCRE2_NO_JIT);
    std::size_t start = 0;
    while (start <= text.size()) {
        const int rc = pcre2_match(impl_->code, subject, text.size(), start, options, impl_->match, nullptr);
        if (rc < 0) return;  // no match, or any failure of the engine, ends the scan
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->match);
        const std::size_t begin = ov[0];
        const std::size_t end = ov[1];
        start = end > begin ? end : end + 1;
        if (end - begin < kMaxHeadingBytes) {
            if (!onHeading(text.substr(begin, end - begin))) return;
        }
        if (start > text.size()) return;
    }
}

bool HeadingScanner::Matches(std::string_view text) const
{
    const uint32_t options = PCRE2_NOTEMPTY | (jit_ ? 0u : PCRE2_NO_JIT);
    return pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options, impl_->match,
                       nullptr) >= 0;
}

std::vector<Text> ScanHeadings(std::string_view text)
{
    std::vector<Text> entries;
    HeadingScanner scanner;
    scanner.Scan(text, [&](std::string_view heading) {
        entries.emplace_back(heading);
        return true;
    });
    return entries;
}

}  // namespace txt
