// The loading rule, the heading scan and chapter cutting on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader/book.h"
#include "reader/chapter.h"
#include "base/text_utils.h"

#include "fuzz_check.h"

using namespace txt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Text text = ApplyLoadingRule(bytes);
    std::string inPlace(bytes);
    ApplyLoadingRuleInPlace(inPlace);
    FUZZ_CHECK(inPlace == text);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(ApplyLoadingRule(text) == text);  // a text loaded once has nothing left to change

    static const HeadingScanner jit(HeadingScanner::Engine::Jit);
    static const HeadingScanner interpreter(HeadingScanner::Engine::Interpreter);
    std::vector<Text> headings;
    jit.Scan(text, [&](std::string_view heading) {
        FUZZ_CHECK(heading.size() < kMaxHeadingBytes);
        // Found on the bytes: a heading may begin on the second byte of a character.
        FUZZ_CHECK(text.find(heading) != std::string::npos);
        headings.emplace_back(heading);
        return true;
    });
    std::size_t n = 0;
    interpreter.Scan(text, [&](std::string_view heading) {
        FUZZ_CHECK(n < headings.size() && headings[n] == heading);
        ++n;
        return true;
    });
    FUZZ_CHECK(n == headings.size());

    const int count = static_cast<int>(headings.size());
    const EntryReader entry = [&](int i) { return i >= 0 && i < count ? headings[i] : Text(); };
    for (int k : {0, count / 2, count - 1}) {
        if (k < 0 || k >= count) continue;
        const ChapterCut cut = CutChapter(text, entry, count, k);
        FUZZ_CHECK(cut.chapterText.size() <= text.size() + 2);
    }
    return 0;
}
