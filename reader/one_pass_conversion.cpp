#include "reader/one_pass_conversion.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/codepage_parts.h"

namespace txt {
namespace {
using namespace codepage_parts;

// Big5 codes whose character GBK writes in two bytes: by lead * 256 + trail, the GBK code
// (lead * 256 + trail), or 0 for every other code (read the long way). Made from the tables
// above, so both ways agree.
const std::vector<std::uint16_t>& Big5ToGbkPairs()
{
    static const std::vector<std::uint16_t> pairs = [] {
        const Big5Tables& t = Big5();
        const auto& table = EncodeTable();
        std::vector<std::uint16_t> p(65536, 0);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char32_t entry = t.decode[Big5Tables::Index(lead, trail)];
                if (entry < Big5Tables::kTwoCodes + t.combinations.size() || entry == Big5Tables::kKeepPair ||
                    entry >= 0x10000)
                    continue;
                if (table[entry] >= 0x100) p[lead << 8 | trail] = table[entry];
            }
        }
        return p;
    }();
    return pairs;
}

// A two-byte GBK code as it lies in memory, for copying eight bytes (four codes) at once; 0 for
// none.
std::uint16_t InMemoryOrder(unsigned short gbk)
{
    const unsigned char pair[2] = {static_cast<unsigned char>(gbk >> 8), static_cast<unsigned char>(gbk & 0xFF)};
    std::uint16_t v;
    std::memcpy(&v, pair, 2);
    return v;
}

// By code point (of three UTF-8 bytes), the GBK code where it has two bytes, in memory order;
// 0 for the code points that three UTF-8 bytes must not stand for (overlong, surrogates) too.
const std::vector<std::uint16_t>& ThreeByteUtf8ToGbk()
{
    static const std::vector<std::uint16_t> codes = [] {
        const auto& table = EncodeTable();
        std::vector<std::uint16_t> c(65536, 0);
        for (char32_t cp = 0x800; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            if (table[cp] >= 0x100) c[cp] = InMemoryOrder(table[cp]);
        }
        return c;
    }();
    return codes;
}

// Big5ToGbkPairs in memory order.
const std::vector<std::uint16_t>& Big5ToGbkInMemoryOrder()
{
    static const std::vector<std::uint16_t> codes = [] {
        std::vector<std::uint16_t> c(Big5ToGbkPairs());
        for (std::uint16_t& v : c) v = v != 0 ? InMemoryOrder(v) : 0;
        return c;
    }();
    return codes;
}

// The file's bytes of a stretch of the text model (what the conversion below made of them).
std::string OriginalBytes(std::string_view text, SourceEncoding source)
{
    switch (source) {
        case SourceEncoding::Utf8:
            return Gb18030ToUtf8(text);
        case SourceEncoding::Utf16Le:
            return Gb18030ToUtf16Bytes(text, false);
        case SourceEncoding::Utf16Be:
            return Gb18030ToUtf16Bytes(text, true);
        case SourceEncoding::Big5:
            return Gb18030ToBig5(text);
    }
    return std::string(text);
}

// Where the pass stood now and then, at a character's start: from here back, each stretch can
// be given its file bytes again.
struct Mark {
    std::size_t read;
    std::size_t write;
    std::size_t breaks;  // line breaks written before it
};
// How a line break was in the file, where the loading rule wrote each as CR LF.
enum class BreakKind : std::uint8_t { None, CrLf, Lf, Cr };
constexpr std::size_t kMarkEvery = 4096;

class CountingPass {
public:
    CountingPass(std::string& bytes, std::size_t from, SourceEncoding source, std::size_t badShare, bool loadingRule)
        : bytes_(bytes), source_(source), badShare_(badShare), rule_(loadingRule), original_(bytes.size()), from_(from)
    {
        std::memcpy(head_, bytes.data(), std::min<std::size_t>(from, sizeof head_));
    }

    template <class Fast, class Read>
    InPlaceOutcome Run(Fast fast, Read read, bool (*accept)(const Tally&), Tally& tally)
    {
        const auto& table = EncodeTable();
        char* base = bytes_.data();
        std::size_t n = bytes_.size();
        std::size_t r = from_;
        std::size_t w = 0;
        std::size_t nextMark = r + kMarkEvery;
        marks_.reserve(n / kMarkEvery + 4);
        marks_.push_back({r, w, 0});
        char out[8];
        while (r < n) {
            if (r >= nextMark) {
                marks_.push_back({r, w, breakCount_});
                nextMark = r + kMarkEvery;
            }
            fast(base, r, w, std::min(n, nextMark), tally);
            if (r >= nextMark || r >= n) continue;
            Decoded c = read(base + r, n - r);
            char* end;
            BreakKind kind = BreakKind::None;
            if (rule_ && (c.cp == '\r' || c.cp == '\n' || c.cp == 0)) {
                // The loading rule: the text ends before its first NUL; every line break (CR
                // LF, a lone CR, a lone LF) is CR LF.
                if (c.cp == 0) return EndAtNul(r, w, read, accept, tally);
                kind = c.cp == '\n' ? BreakKind::Lf : BreakKind::Cr;
                if (c.cp == '\r' && r + c.length < n) {
                    const Decoded next = read(base + r + c.length, n - r - c.length);
                    if (next.cp == '\n') {
                        kind = BreakKind::CrLf;
                        c.length += next.length;
                    }
                }
                out[0] = '\r';
                out[1] = '\n';
                end = out + 2;
            } else {
                end = PutGb18030(out, c.cp, table);
                if (c.second != 0) end = PutGb18030(end, c.second, table);
            }
            const auto length = static_cast<std::size_t>(end - out);
            if (w + length > r + c.length) {
                // Grows past what is still to be read: the rest moves up, the first time by
                // the room the whole file's reading leaves spare (see ReadWholeFile), the second
                // by what the rest is measured to need; a third time, the pass gives up. So
                // does a pass that has read nothing like the encoding yet (a GBK book's first
                // character read as UTF-8, say), rather than move the file for nothing.
                const bool likely = badShare_ == 0 || (tally.bad * badShare_ <= tally.characters &&
                                                       (tally.characters > 0 || NextIsCharacter(base, r, n, read)));
                if (gaps_.size() == 2 || !likely) {
                    GiveBack(r, w);
                    return InPlaceOutcome::NotInPlace;
                }
                const std::size_t rest = n - r;
                std::size_t room = n / 32 + 64;
                if (!gaps_.empty()) {
                    std::size_t need = 0;
                    for (std::size_t k = r; k < n;) {
                        const Decoded d = read(base + k, n - k);
                        k += d.length;
                        if (rule_ && (d.cp == '\r' || d.cp == '\n')) {
                            need += 2;  // as if each were a line break of its own: enough
                            continue;
                        }
                        if (rule_ && d.cp == 0) break;
                        char* e = PutGb18030(out, d.cp, table);
                        if (d.second != 0) e = PutGb18030(e, d.second, table);
                        need += static_cast<std::size_t>(e - out);
                    }
                    room = std::max(room, w + need > n ? w + need - n : 0);
                }
                marks_.push_back({r, w, breakCount_});
                // Only the room needed is written (and so touched): no more than that is asked.
                if (bytes_.capacity() < n + room) bytes_.reserve(n + room);
                bytes_.resize(n + room);
                base = bytes_.data();
                std::memmove(base + r + room, base + r, rest);
                gaps_.push_back({r, room, n + room});
                r += room;
                n += room;
                nextMark += room;
                marks_.push_back({r, w, breakCount_});
                continue;
            }
            if (kind != BreakKind::None) AddBreak(kind);
            // Counted once written: an item read again after the rest moved up counts once.
            if (badShare_ != 0 && static_cast<unsigned char>(base[r]) >= 0x80) {
                if (c.cp < kKeptBase) {
                    ++tally.characters;
                } else if (r + c.length == n && CutAtEnd(reinterpret_cast<const unsigned char*>(base + r), c.length)) {
                    tally.cutAtEnd = true;
                } else {
                    ++tally.bad;
                    if (tally.bad * badShare_ > tally.characters + (n - r - c.length) / 2) {
                        GiveBack(r, w);
                        return InPlaceOutcome::Rejected;
                    }
                }
            }
            std::memcpy(base + w, out, length);
            w += length;
            r += c.length;
        }
        if (accept != nullptr && !accept(tally)) {
            GiveBack(r, w);
            return InPlaceOutcome::Rejected;
        }
        bytes_.resize(w);
        return InPlaceOutcome::Converted;
    }

private:
    bool CutAtEnd(const unsigned char* p, std::size_t length) const
    {
        if (source_ == SourceEncoding::Utf8) return InRange(p[0], 0xC2, 0xF4);
        return length == 1 && InRange(p[0], 0x81, 0xFE);
    }

    template <class Read>
    InPlaceOutcome EndAtNul(std::size_t r, std::size_t w, Read, bool (*accept)(const Tally&), Tally& tally)
    {
        // The text ends here; the rest of the file is only counted.
        if (badShare_ != 0) {
            const std::string_view rest(bytes_.data() + r, bytes_.size() - r);
            const Tally more = source_ == SourceEncoding::Utf8 ? TallyUtf8(rest, 0) : TallyBig5(rest, 0);
            tally.characters += more.characters;
            tally.bad += more.bad;
            tally.cutAtEnd = more.cutAtEnd;
        }
        if (accept != nullptr && !accept(tally)) {
            GiveBack(r, w);
            return InPlaceOutcome::Rejected;
        }
        bytes_.resize(w);
        return InPlaceOutcome::Converted;
    }

    // Whether the first byte past ASCII from r starts a character (a book that begins with
    // lines of ASCII is worth moving up for only when its first other character is one).
    template <class Read>
    static bool NextIsCharacter(const char* base, std::size_t r, std::size_t n, Read read)
    {
        while (r < n && static_cast<unsigned char>(base[r]) < 0x80) ++r;
        return r < n && read(base + r, n - r).cp < kKeptBase;
    }

    void AddBreak(BreakKind kind)
    {
        if (breakCount_ % 4 == 0) breaks_.push_back(0);
        breaks_.back() |= static_cast<std::uint8_t>(static_cast<unsigned>(kind) << (2 * (breakCount_ % 4)));
        ++breakCount_;
    }
    BreakKind Break(std::size_t k) const { return static_cast<BreakKind>((breaks_[k / 4] >> (2 * (k % 4))) & 3u); }

    // The converted text [0, w) back to the file's bytes it came from, from the last stretch to
    // the first (each ends no later than its bytes did), then the rest back in its place.
    void GiveBack(std::size_t r, std::size_t w)
    {
        marks_.push_back({r, w, breakCount_});
        char* base = bytes_.data();
        for (std::size_t k = marks_.size() - 1; k-- > 0;) {
            const Mark& a = marks_[k];
            const Mark& b = marks_[k + 1];
            if (b.write == a.write) continue;
            std::string_view text(base + a.write, b.write - a.write);
            std::string withBreaks;
            if (b.breaks != a.breaks) {
                // Each CR LF of the text is a line break the loading rule wrote: as it was.
                std::size_t next = a.breaks;
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                        const BreakKind kind = Break(next++);
                        withBreaks += kind == BreakKind::Lf ? "\n" : kind == BreakKind::Cr ? "\r" : "\r\n";
                        ++i;
                    } else {
                        withBreaks += text[i];
                    }
                }
                text = withBreaks;
            }
            const std::string back = OriginalBytes(text, source_);
            std::memcpy(base + a.read, back.data(), back.size());
        }
        for (auto gap = gaps_.rbegin(); gap != gaps_.rend(); ++gap)
            std::memmove(base + gap->at, base + gap->at + gap->room, gap->end - gap->at - gap->room);
        bytes_.resize(original_);
        std::memcpy(bytes_.data(), head_, std::min<std::size_t>(from_, sizeof head_));
    }

    std::string& bytes_;
    SourceEncoding source_;
    std::size_t badShare_;
    bool rule_;
    std::size_t original_;
    std::size_t from_;
    char head_[4] = {};
    std::vector<Mark> marks_;
    // Where the rest was moved up, by how much, and where the text then ended.
    struct Gap {
        std::size_t at;
        std::size_t room;
        std::size_t end;
    };
    std::vector<Gap> gaps_;
    std::vector<std::uint8_t> breaks_;  // BreakKind, four to a byte
    std::size_t breakCount_ = 0;
};

// Copies the ASCII bytes at r while eight come together.
// Under the loading rule, not past a CR, an LF or a NUL (nor any byte below 0x0E).
[[gnu::always_inline]] inline bool CopyAscii8(char* base, std::size_t& r, std::size_t& w, std::size_t limit, bool rule)
{
    if (r + 8 > limit) return false;
    std::uint64_t word;
    std::memcpy(&word, base + r, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
    if (rule && ((word - 0x0E0E0E0E0E0E0E0EULL) & ~word & 0x8080808080808080ULL) != 0) return false;
    std::memcpy(base + w, &word, 8);
    r += 8;
    w += 8;
    return true;
}

// The fast steps work on copies of the positions and the count (a byte written through a
// char pointer could be any of them, so the originals would be stored again at every step),
// given back when they end.
struct LocalSteps {
    std::size_t& r0;
    std::size_t& w0;
    std::size_t& count0;
    std::size_t r = r0;
    std::size_t w = w0;
    std::size_t count = count0;
    ~LocalSteps()
    {
        r0 = r;
        w0 = w;
        count0 = count;
    }
};

[[gnu::always_inline]] inline void PutPair(char* at, unsigned short gbk)
{
    at[0] = static_cast<char>(gbk >> 8);
    at[1] = static_cast<char>(gbk & 0xFF);
}

// The fast steps of the pass, from r up to limit: ASCII, and the characters GBK writes in two
// bytes, without the careful reader's branches. They stop at anything else (and, under the
// loading rule, at a line break or a NUL), which the pass then reads the long way. What differs
// from encoding to encoding is the step:
//   kUnit       the bytes of one code unit (an ASCII character is one unit);
//   kFourBytes  the bytes of four characters taken at once, 0 for none;
//   kCounts     whether each character is counted;
//   Unit(p)     the code unit at p;
//   Four(p, out)  four characters at p written as GBK (eight bytes), or false (nothing written);
//   One(p, left, unit, out)  the character at p written as GBK (two bytes): the bytes it took,
//               or 0 (nothing written).
template <class Step>
[[gnu::always_inline]] inline void FastSteps(Step step, char* base, std::size_t& r0, std::size_t& w0, std::size_t limit,
                                             Tally& t0, bool rule)
{
    // The step is a copy of the caller's, as the positions are: its tables and flags stay in
    // registers, never read again after each byte written.
    LocalSteps steps{r0, w0, t0.characters};
    std::size_t& r = steps.r;
    std::size_t& w = steps.w;
    std::size_t& characters = steps.count;
    const auto* p = reinterpret_cast<const unsigned char*>(base);
    while (r + Step::kUnit <= limit) {
        if constexpr (std::endian::native == std::endian::little && Step::kFourBytes != 0) {
            if (r + Step::kFourBytes <= limit && step.Four(p + r, base + w)) {
                w += 8;
                r += Step::kFourBytes;
                characters += 4;
                continue;
            }
        }
        if constexpr (Step::kUnit == 1) {
            if (CopyAscii8(base, r, w, limit, rule)) continue;
        }
        const unsigned u = step.Unit(p + r);
        if (u < 0x80) {
            if (rule && (u == '\r' || u == '\n' || u == 0)) return;
            base[w++] = static_cast<char>(u);
            r += Step::kUnit;
            continue;
        }
        const std::size_t taken = step.One(p + r, limit - r, u, base + w);
        if (taken == 0) return;
        w += 2;
        r += taken;
        if constexpr (Step::kCounts) ++characters;
    }
}

// UTF-8: three bytes whose character GBK has in two; four of those at once where they come
// together.
struct Utf8Step {
    static constexpr std::size_t kUnit = 1;
    static constexpr std::size_t kFourBytes = 12;
    static constexpr bool kCounts = true;
    const std::uint16_t* three;  // ThreeByteUtf8ToGbk

    static unsigned Unit(const unsigned char* p) { return p[0]; }
    [[gnu::always_inline]] bool Four(const unsigned char* p, char* out) const
    {
        std::uint64_t a;
        std::uint32_t b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 4);
        if ((a & 0xC0F0C0C0F0C0C0F0ULL) != 0x80E08080E08080E0ULL || (b & 0xC0C0F0C0u) != 0x8080E080u) return false;
        const auto code = [this](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
            return std::uint64_t{three[(x & 0x0F) << 12 | (y & 0x3F) << 6 | (z & 0x3F)]};
        };
        const std::uint64_t g0 = code(a, a >> 8, a >> 16);
        const std::uint64_t g1 = code(a >> 24, a >> 32, a >> 40);
        const std::uint64_t g2 = code(a >> 48, a >> 56, b);
        const std::uint64_t g3 = code(b >> 8, b >> 16, b >> 24);
        if (!((g0 != 0) & (g1 != 0) & (g2 != 0) & (g3 != 0))) return false;
        const std::uint64_t four = g0 | g1 << 16 | g2 << 32 | g3 << 48;
        std::memcpy(out, &four, 8);
        return true;
    }
    [[gnu::always_inline]] std::size_t One(const unsigned char* p, std::size_t left, unsigned b, char* out) const
    {
        if (left < 3 || (b & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        const std::uint16_t g = three[(b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu)];
        if (g == 0) return 0;
        std::memcpy(out, &g, 2);
        return 3;
    }
};

// UTF-16: a code unit at a time, each character GBK has in two bytes (none counted).
template <bool kBigEndian>
struct Utf16Step {
    static constexpr std::size_t kUnit = 2;
    static constexpr std::size_t kFourBytes = 0;
    static constexpr bool kCounts = false;
    const unsigned short* gbk;  // EncodeTable

    static unsigned Unit(const unsigned char* p) { return kBigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); }
    static bool Four(const unsigned char*, char*) { return false; }
    [[gnu::always_inline]] std::size_t One(const unsigned char*, std::size_t, unsigned u, char* out) const
    {
        const unsigned short g = gbk[u];
        if (g < 0x100 || (u >= 0xD800 && u <= 0xDFFF)) return 0;
        PutPair(out, g);
        return 2;
    }
};

// Big5: a lead byte and its second whose character GBK has in two; four codes at once where
// four lead bytes come together.
struct Big5Step {
    static constexpr std::size_t kUnit = 1;
    static constexpr std::size_t kFourBytes = 8;
    static constexpr bool kCounts = true;
    const std::uint16_t* pairs;  // Big5ToGbkInMemoryOrder

    static unsigned Unit(const unsigned char* p) { return p[0]; }
    [[gnu::always_inline]] bool Four(const unsigned char* p, char* out) const
    {
        std::uint64_t a;
        std::memcpy(&a, p, 8);
        if ((a & 0x0080008000800080ULL) != 0x0080008000800080ULL) return false;
        const auto code = [this](std::uint64_t x) { return std::uint64_t{pairs[(x & 0xFF) << 8 | ((x >> 8) & 0xFF)]}; };
        const std::uint64_t g0 = code(a);
        const std::uint64_t g1 = code(a >> 16);
        const std::uint64_t g2 = code(a >> 32);
        const std::uint64_t g3 = code(a >> 48);
        if (!((g0 != 0) & (g1 != 0) & (g2 != 0) & (g3 != 0))) return false;
        const std::uint64_t four = g0 | g1 << 16 | g2 << 32 | g3 << 48;
        std::memcpy(out, &four, 8);
        return true;
    }
    [[gnu::always_inline]] std::size_t One(const unsigned char* p, std::size_t left, unsigned b, char* out) const
    {
        if (left < 2) return 0;
        const std::uint16_t g = pairs[b << 8 | p[1]];
        if (g == 0) return 0;
        std::memcpy(out, &g, 2);
        return 2;
    }
};

// The pass's fast part for one encoding.
template <class Step>
auto Fast(Step step, bool rule)
{
    return [step, rule](char* base, std::size_t& r, std::size_t& w, std::size_t limit, Tally& tally) {
        FastSteps(step, base, r, w, limit, tally, rule);
    };
}

}  // namespace

InPlaceOutcome ConvertCountingInPlace(std::string& bytes, std::size_t from, SourceEncoding source, std::size_t badShare,
                                      bool (*accept)(const Tally&), Tally* tally, bool loadingRule)
{
    const bool rule = loadingRule;
    Tally count;
    CountingPass pass(bytes, from, source, badShare, loadingRule);
    InPlaceOutcome outcome = InPlaceOutcome::Converted;
    switch (source) {
        case SourceEncoding::Utf8:
            outcome = pass.Run(
                Fast(Utf8Step{ThreeByteUtf8ToGbk().data()}, rule),
                [](const char* p, std::size_t left) { return NextUtf8At(p, left); }, accept, count);
            break;
        case SourceEncoding::Utf16Le:
            outcome = pass.Run(Fast(Utf16Step<false>{EncodeTable().data()}, rule), Utf16Reader(false), accept, count);
            break;
        case SourceEncoding::Utf16Be:
            outcome = pass.Run(Fast(Utf16Step<true>{EncodeTable().data()}, rule), Utf16Reader(true), accept, count);
            break;
        case SourceEncoding::Big5:
            outcome =
                pass.Run(Fast(Big5Step{Big5ToGbkInMemoryOrder().data()}, rule), Big5Reader{Big5()}, accept, count);
            break;
    }
    if (tally != nullptr) *tally = count;
    return outcome;
}

}  // namespace txt
