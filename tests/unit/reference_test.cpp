// The fast loading rule and find against plain, literal readings of their rules, on random
// byte strings full of line breaks, lead bytes and needles across character boundaries.
#include <gtest/gtest.h>

#include <random>

#include "reader/book.h"
#include "base/text_utils.h"

using namespace txt;

namespace {

// The loading rule as written: walk byte by byte, a lead byte carrying the next one.
std::string ReferenceLoadingRule(const std::string& file)
{
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        const auto b = static_cast<unsigned char>(file[i]);
        if (b >= 0x81 && b <= 0xFE) {
            out.push_back(file[i]);
            if (i + 1 < file.size()) out.push_back(file[++i]);
        } else if (b == '\r') {
            out += "\r\n";
            if (i + 1 < file.size() && file[i + 1] == '\n') ++i;
        } else if (b == '\n') {
            out += "\r\n";
        } else {
            out.push_back(file[i]);
        }
    }
    return out.substr(0, out.find('\0'));
}

// The find as written: each occurrence tested by counting lead bytes backwards.
std::size_t ReferenceFind(const std::string& text, const std::string& needle)
{
    const std::string t = text.substr(0, text.find('\0'));
    const std::string n = needle.substr(0, needle.find('\0'));
    if (t.empty() || n.empty()) return 0;
    for (std::size_t from = 0;;) {
        const std::size_t hit = t.find(n, from);
        if (hit == std::string::npos) return 0;
        if (!IsTrailPosition(t, hit + 1)) return hit + 1;
        from = hit + 1;
    }
}

std::string RandomBytes(std::mt19937& rng, std::size_t length, bool withNul)
{
    static const unsigned char alphabet[] = {'\r', '\n', 0x81, 0xB5, 0xDA, 0xFE, 'a', 'b', 0x85, 0x40};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> rare(0, 200);
    std::string s;
    for (std::size_t i = 0; i < length; ++i)
        s.push_back(withNul && rare(rng) == 0 ? '\0' : static_cast<char>(alphabet[pick(rng)]));
    return s;
}

}  // namespace

TEST(Reference, LoadingRuleAgreesOnRandomBytes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string file = RandomBytes(rng, 1 + round % 97, round % 3 == 0);
        ASSERT_EQ(ApplyLoadingRule(file), ReferenceLoadingRule(file)) << round;
    }
}

TEST(Reference, FindAgreesOnRandomBytes)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = RandomBytes(rng, 1 + round % 61, round % 5 == 0);
        const std::string needle = RandomBytes(rng, 1 + round % 3, false);
        ASSERT_EQ(FindSubstring(text, needle), ReferenceFind(text, needle)) << round;
    }
}
