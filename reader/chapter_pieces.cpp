// 按字数分段: a book without headings in pieces of about kPieceCharacters characters, each ending
// at the end of a paragraph, named 第N段 with the first words of the piece.
#include "platform/codepage.h"
#include "reader/book_search.h"
#include "reader/chapter_rules.h"
#include "reader/chapter_rules_parts.h"

namespace txt {

namespace {
using namespace chapter_rules_parts;
constexpr int kTitleCharacters = 12;
}  // namespace

ChapterList ScanPieces(std::string_view book, const ScanProgress& progress)
{
    ChapterList list;
    list.rule = std::string(kPiecesRuleId);
    list.byPlace = true;
    std::size_t characters = 0;
    bool startNext = true;
    int number = 0;
    ForEachLine(book, progress, [&](const Line& line, std::size_t lineNumber) {
        std::size_t from = line.begin;
        std::size_t to = line.end;
        TrimLine(book, from, to);
        if (startNext && from < to) {
            // The piece begins at the first line with text.
            ++number;
            const Text words = LeftChars(book.substr(from, to - from), kTitleCharacters);
            Text title = Utf8ToGb18030("第" + std::to_string(number) + "段 ") + words;
            if (words.size() < to - from) title += Utf8ToGb18030("…");
            list.entries.push_back({std::move(title), number == 1 ? 0 : line.begin, lineNumber, line.end});
            startNext = false;
            characters = 0;
        }
        for (std::size_t i = from; i < to; i += CharacterBytes(book, i)) ++characters;
        if (!startNext && characters >= kPieceCharacters) startNext = true;
    });
    return list;
}

}  // namespace txt
