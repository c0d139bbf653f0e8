// Whether another chapter rule fits a book better than the list it opened with: what is wrong
// with that list (found from its entries alone, so a good list costs nothing more), and, only
// then, whether 自动 gives a clearly better one.
#pragma once

#include <string>
#include <string_view>

#include "reader/chapter_rules.h"

namespace txt {

struct ListFlaws {
    bool tooFew = false;           // fewer than two entries
    bool tableOfContents = false;  // a run of headings with no text between them, which recur later
    bool repeated = false;         // one heading text more than once
    bool cutTitles = false;        // titles cut at a blank inside their line
    // Flaws that leave the reader with the wrong chapters (cut titles are merely short).
    bool Serious() const { return tooFew || tableOfContents || repeated; }
};

ListFlaws FlawsOf(std::string_view book, const ChapterList& list);

struct RuleAdvice {
    ListFlaws flaws;
    bool offerAuto = false;    // 自动 gives a clearly better list
    bool offerPieces = false;  // no rule finds two headings: 按字数分段 gives pieces
    int currentCount = 0;
    int autoCount = 0;
    int piecesCount = 0;
};

// The advice for a book opened with 默认's list (de-duplicated when `deduplicate`, as 自动's
// would be). 自动 runs only when the list has a serious flaw; `progress` may end it early (then
// nothing is offered).
RuleAdvice AdviseRule(std::string_view book, const ChapterList& current, bool deduplicate,
                      const ScanProgress& progress = {});

// The one line that offers 自动 (UTF-8), e.g. "自动规则可分出 45 章（当前 90 章，含目录）", or
// 按字数分段.
std::string AdviceText(const RuleAdvice& advice);

}  // namespace txt
