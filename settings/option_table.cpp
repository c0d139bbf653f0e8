#include "settings/option_table.h"

namespace txt {

namespace {
// In the order of the declarations, a line a section.
// clang-format off
constexpr OptionEntry kAll[] = {
    &kViewBackgroundColor, &kViewFontSize, &kViewFontColor, &kViewFontName, &kBookChapterMark,
    &kBookSelectionStart, &kSiteBase,
    &kContinuousReading, &kAutoScrollSpeed,
    &kLineSpacing, &kParagraphSpacing, &kLeftMargin, &kRightMargin, &kMaxTextWidth, &kUniformIndent,
    &kHideBlankLines,
    &kTheme, &kCustomBackground, &kCustomText, &kCustomSelection,
    &kDefaultRuleOption, &kDeduplicateOption,
    &kDefaultScriptOption, &kFindAnyScript,
    &kReopenLastBook,
    &kSpeechEngine, &kSpeechVoice, &kSpeechRate, &kSpeechPitch, &kSpeechVolume, &kSpeechPausesMusic,
    &kPreviousChapterKey, &kNextChapterKey, &kBossKeyOption,
    &kDiscreetOpacity, &kDiscreetClearBackground, &kDiscreetActive, &kDiscreetGeometry,
    &kBookRuleOption, &kBookPatternOption, &kFullTextPlace,
};
// clang-format on
}  // namespace

std::span<const OptionEntry> AllOptions()
{
    return kAll;
}

}  // namespace txt
