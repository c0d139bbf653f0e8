// Finding a word in the book on any text and query, against a slow reference that walks the
// text character by character from its start and compares character by character: the same
// hits, whatever the block size; each on character boundaries, in order, never overlapping.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/book_search.h"

#include "fuzz_check.h"

using namespace txt;

namespace {

// A letter or digit in either width as its lower-case ASCII form; 0 for anything else.
char Folded(std::string_view c)
{
    if (c.size() == 1) {
        const auto b = static_cast<unsigned char>(c[0]);
        if (b >= 'A' && b <= 'Z') return static_cast<char>(b - 'A' + 'a');
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return static_cast<char>(b);
        return 0;
    }
    if (c.size() == 2 && static_cast<unsigned char>(c[0]) == 0xA3) {
        const auto t = static_cast<unsigned char>(c[1]);
        if (t >= 0xC1 && t <= 0xDA) return static_cast<char>(t - 0xC1 + 'a');
        if (t >= 0xE1 && t <= 0xFA) return static_cast<char>(t - 0xE1 + 'a');
        if (t >= 0xB0 && t <= 0xB9) return static_cast<char>(t - 0xB0 + '0');
    }
    return 0;
}

bool IsEuro(std::string_view c)
{
    return c == "\x80" || c == "\xA2\xE3";
}

bool Same(std::string_view a, std::string_view b)
{
    if (a == b) return true;
    if (IsEuro(a) && IsEuro(b)) return true;
    const char fa = Folded(a);
    return fa != 0 && fa == Folded(b);
}

std::vector<std::string_view> Characters(std::string_view s)
{
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = CharacterBytes(s, i);
        FUZZ_CHECK(n >= 1 && i + n <= s.size());
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::vector<SearchHit> Reference(std::string_view text, std::string_view query)
{
    const std::vector<std::string_view> t = Characters(text);
    const std::vector<std::string_view> q = Characters(query);
    std::vector<SearchHit> hits;
    if (q.empty()) return hits;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < t.size();) {
        std::size_t length = 0;
        bool match = i + q.size() <= t.size();
        for (std::size_t k = 0; match && k < q.size(); ++k) {
            match = Same(t[i + k], q[k]);
            length += t[i + k].size();
        }
        if (match) {
            hits.push_back({offset, length});
            offset += length;
            i += q.size();
        } else {
            offset += t[i].size();
            ++i;
        }
    }
    return hits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    SearchLimits limits;
    limits.blockBytes = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    limits.maxHits = 1u << 20;
    const std::string query = in.ConsumeRandomLengthString(12);
    const std::string text = in.ConsumeRemainingBytesAsString();

    std::vector<SearchHit> hits;
    SearchBook(
        text, query, std::stop_token(),
        [&](std::span<const SearchHit> block) { hits.insert(hits.end(), block.begin(), block.end()); }, limits);
    const std::vector<SearchHit> wanted = Reference(text, query);
    FUZZ_CHECK(hits.size() == wanted.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        FUZZ_CHECK(hits[i].offset == wanted[i].offset);
        FUZZ_CHECK(hits[i].length == wanted[i].length);
    }
    return 0;
}
