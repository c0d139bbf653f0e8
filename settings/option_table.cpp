#include "settings/option_table.h"

namespace txt {

namespace {
// In the order of the declarations, a line a section.
// clang-format off
constexpr OptionEntry kAll[] = {
    &kViewBackgroundColor, &kViewFontSize, &kViewFontColor, &kViewFontName, &kBookChapterMark,
    &kBookSelectionStart, &kSiteBase,
    &kContinuousReading, &kAutoScrollSpeed,
    &kAutoReadingMode, &kPageTurnSeconds,
    &kLineSpacing, &kParagraphSpacing, &kLeftMargin, &kRightMargin, &kMaxTextWidth, &kUniformIndent,
    &kHideBlankLines,
    &kTheme, &kCustomBackground, &kCustomText, &kCustomSelection,
    &kDefaultRuleOption, &kDeduplicateOption,
    &kRuleAdviceOption,
    &kChapterPanelShown,
    &kDefaultScriptOption, &kFindAnyScript,
    &kReopenLastBook,
    &kSpeechEngine, &kSpeechVoice, &kSpeechRate, &kSpeechPitch, &kSpeechVolume, &kSpeechPausesMusic,
    &kSpeechChapterHeadings,
    &kPreviousChapterKey, &kNextChapterKey, &kBossKeyOption,
    &kDiscreetOpacity, &kDiscreetClearBackground, &kDiscreetActive, &kDiscreetGeometry,
    &kBookRuleOption, &kBookPatternOption, &kBookRuleNameOption, &kFullTextPlace, &kBookDedupOption,
    &kSyncUrl, &kSyncUser, &kSyncFolder, &kSyncAllowHttp, &kSyncMachine, &kSyncClockOffset,
    &kBuiltinRulesOn, &kCleaningOn,
};
// clang-format on
}  // namespace

std::span<const OptionEntry> AllOptions()
{
    return kAll;
}

}  // namespace txt
