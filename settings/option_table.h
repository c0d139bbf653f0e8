// Every setting the reader keeps in Config.ini, declared once: its section, key, type, default
// and range. The features include this file; none declares a key of its own.
//
// Names of keys:
// - A new key is lower_snake_case ("find_any_script", "fulltext_place"); a new section likewise.
// - An existing section or key keeps its name exactly as earlier builds wrote it ("markid",
//   "font-size", "BackColor", "SiteBase", "reopenLast", "PausesMusic"), whatever its style: a
//   Config.ini written by any earlier build must read the same. Names match without regard to
//   letter case, as the profile file does.
// - Should a key ever have to move, it gets an entry in a table of renamed keys (old section and
//   key → new) and the old one is read while the new one is missing; nothing is renamed today.
//
// Each typed entry is read and written through OptionStore (settings/options.h): a value that is
// missing, damaged or out of range reads as the entry's default, and a write replaces that one
// value alone. An entry whose section is empty belongs to the book's own section (the section
// named by the book's BookName): use it through InSection(entry, bookName).
//
// The data that is not one value per setting (per-book lists, keys named by a book) is listed
// after the table, under "Per-book and list data".
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "settings/options.h"
#include "settings/profile_file.h"

namespace txt {

// The most a stored value can hold: what one read gives back.
inline constexpr std::size_t kMaxStoredBytes = kProfileBufferBytes - 1;

// ---------------------------------------------------------------------------------------------
// The original design's keys. The appearance and the reading-position bookmark read these with
// ReadConfig and their own parse (a value that is not a number raises the error those commands
// handle), and write them with WriteConfig; the typed entries describe the same keys.
// ---------------------------------------------------------------------------------------------

// [BackColor]: the view's background, a colour value (blue * 65536 + green * 256 + red; a top
// byte of 0xFF names a system colour, so any 32-bit value can stand). Absent: white.
inline constexpr const char* kBackColorSection = "BackColor";
inline constexpr const char* kBackColorKey = "bgcolor";
inline constexpr std::int32_t kWhiteColorValue = 16777215;
inline constexpr IntOption kViewBackgroundColor{kBackColorSection, kBackColorKey, kWhiteColorValue, INT_MIN, INT_MAX};

// [font]: the view's font, written by 字体 in the order size, colour, name. Absent: the
// design-time font stays (宋体, 12 pixels high: 9 points at 96 dpi, the system's window-text
// colour).
inline constexpr const char* kFontSection = "font";
inline constexpr const char* kFontSizeKey = "font-size";    // points
inline constexpr const char* kFontColorKey = "font-color";  // a colour value
inline constexpr const char* kFontNameKey = "font-name";    // typeface, at most 31 bytes written
inline constexpr IntOption kViewFontSize{kFontSection, kFontSizeKey, 9, INT_MIN, INT_MAX};
inline constexpr std::int32_t kWindowTextColorValue = static_cast<std::int32_t>(0xFF000008);
inline constexpr IntOption kViewFontColor{kFontSection, kFontColorKey, kWindowTextColorValue, INT_MIN, INT_MAX};
inline constexpr TextOption kViewFontName{kFontSection, kFontNameKey, "", kMaxStoredBytes};

// The book's own section: the reading-position bookmark, written by the auto-save once a second
// ("markid" first), read by the restore after an opening. Absent (either one): no restore.
inline constexpr const char* kMarkKey = "markid";    // the chapter list's selected index, -1: none
inline constexpr const char* kStartKey = "startid";  // the start of the view's selection
inline constexpr IntOption kBookChapterMark{"", kMarkKey, -1, INT_MIN, INT_MAX};
inline constexpr IntOption kBookSelectionStart{"", kStartKey, 0, INT_MIN, INT_MAX};

// [site]: the novel site's base address, "http://host/". Empty or absent: the stand-in site.
inline constexpr const char* kSiteSection = "site";
inline constexpr const char* kSiteBaseKey = "SiteBase";
inline constexpr TextOption kSiteBase{kSiteSection, kSiteBaseKey, "http://127.0.0.1:8090/", kMaxStoredBytes};

// ---------------------------------------------------------------------------------------------
// The extensions' settings, read and written through OptionStore.
// ---------------------------------------------------------------------------------------------

// [reading]: continuous reading into the next chapter, and auto-scroll in pixels per second.
inline constexpr BoolOption kContinuousReading{"reading", "continuous", true};
inline constexpr IntOption kAutoScrollSpeed{"reading", "autoscroll-speed", 30, 5, 600};

// [auto_reading]: what F9 starts, moving text ("scroll", at autoscroll-speed) or a page turned
// every `page_seconds` seconds ("page").
inline constexpr std::string_view kAutoReadingModes[] = {"scroll", "page"};
inline constexpr ChoiceOption kAutoReadingMode{"auto_reading", "mode", kAutoReadingModes, 0};
inline constexpr IntOption kPageTurnSeconds{"auto_reading", "page_seconds", 15, 3, 120};

// [typeset]: line pitch in percent of the font's line height, extra pixels after a paragraph,
// margins, the widest a line may be (centred in a wider view; 0: no limit), indent, blank lines.
inline constexpr IntOption kLineSpacing{"typeset", "line-spacing", 100, 100, 300};
inline constexpr IntOption kParagraphSpacing{"typeset", "paragraph-spacing", 0, 0, 200};
inline constexpr IntOption kLeftMargin{"typeset", "margin-left", 0, 0, 2000};
inline constexpr IntOption kRightMargin{"typeset", "margin-right", 0, 0, 2000};
inline constexpr IntOption kMaxTextWidth{"typeset", "max-width", 0, 0, 10000};
inline constexpr BoolOption kUniformIndent{"typeset", "indent", false};
inline constexpr BoolOption kHideBlankLines{"typeset", "hide-blank-lines", false};

// [theme]: the theme ("system" is the look without one: the view's colours from 背景 and 字体
// alone) and the user's own colours (colour values) for "custom".
inline constexpr std::string_view kThemeNames[] = {"system", "day", "night", "sepia", "custom"};
inline constexpr ChoiceOption kTheme{"theme", "name", kThemeNames, 0};
inline constexpr IntOption kCustomBackground{"theme", "background", 16777215, 0, 16777215};
inline constexpr IntOption kCustomText{"theme", "text", 0, 0, 16777215};
inline constexpr IntOption kCustomSelection{"theme", "selection", 14120960, 0, 16777215};  // RGB(0, 120, 215)

// [chapterrules]: the heading rule of books without a choice of their own, and de-duplication.
inline constexpr std::array<std::string_view, 7> kGlobalRuleChoices = {
    "default", "auto", "chapter", "english", "numbered", "chinese-numbered", "decorated"};
inline constexpr ChoiceOption kDefaultRuleOption{"chapterrules", "rule", kGlobalRuleChoices, 0};
inline constexpr BoolOption kDeduplicateOption{"chapterrules", "dedup", false};

// [chapter_advice]: whether the bar above the text offers 自动 when it lists a book better.
inline constexpr BoolOption kRuleAdviceOption{"chapter_advice", "offer", true};
// [chapter_panel]: whether the chapter panel (目录面板) is shown.
inline constexpr BoolOption kChapterPanelShown{"chapter_panel", "shown", false};

// [繁简转换设置]: the script of books without a choice of their own, and the find bar's 简繁通搜.
inline constexpr std::string_view kScriptSettingsSection =
    "\xB7\xB1\xBC\xF2\xD7\xAA\xBB\xBB\xC9\xE8\xD6\xC3";  // 繁简转换设置
// The scripts' stored names, in the order of Script.
inline constexpr std::array<std::string_view, 6> kScriptChoices = {"none", "t2s", "s2t", "s2tw", "s2hk", "s2twp"};
inline constexpr ChoiceOption kDefaultScriptOption{kScriptSettingsSection, "default", kScriptChoices, 0};
inline constexpr BoolOption kFindAnyScript{kScriptSettingsSection, "find_any_script", false};

// [recent]: whether the last book opens again at start (the list itself: see below).
inline constexpr std::string_view kRecentSection = "recent";
inline constexpr BoolOption kReopenLastBook{kRecentSection, "reopenLast", false};

// [speech]: reading aloud. An empty engine or voice is the default one; rate and pitch in tenths.
inline constexpr TextOption kSpeechEngine{"speech", "Engine", "", 128};
inline constexpr TextOption kSpeechVoice{"speech", "Voice", "", 256};
inline constexpr IntOption kSpeechRate{"speech", "Rate", 0, -10, 10};
inline constexpr IntOption kSpeechPitch{"speech", "Pitch", 0, -10, 10};
inline constexpr IntOption kSpeechVolume{"speech", "Volume", 100, 0, 100};
inline constexpr BoolOption kSpeechPausesMusic{"speech", "PausesMusic", true};
// Reading aloud says a chapter's heading when it goes on into that chapter.
inline constexpr BoolOption kSpeechChapterHeadings{"speech", "chapter_headings", true};

// [keys]: the global keys, each a key name ("Ctrl+Alt+B"; see shell/key_bindings.h); the default
// is the default combination. A name that does not parse reads as the default (ReadKeyBindings).
inline constexpr TextOption kPreviousChapterKey{"keys", "PreviousChapter", "Ctrl+Left", 64};
inline constexpr TextOption kNextChapterKey{"keys", "NextChapter", "Ctrl+Right", 64};
inline constexpr TextOption kBossKeyOption{"keys", "BossKey", "Ctrl+Alt+B", 64};

// [discreet]: 摸鱼模式, the window's opacity in percent and whether only the text stays opaque.
inline constexpr IntOption kDiscreetOpacity{"discreet", "Opacity", 85, 20, 100};
inline constexpr BoolOption kDiscreetClearBackground{"discreet", "TransparentBackground", false};
// Whether the reader was in 摸鱼模式 when it last left it (a restart comes back in it), and the
// small window's place and size there, "X,Y,WIDTH,HEIGHT" (empty or damaged: the window's own).
inline constexpr BoolOption kDiscreetActive{"discreet", "active", false};
inline constexpr TextOption kDiscreetGeometry{"discreet", "geometry", "", 64};

// [cleaning]: 净化. Whether the replace rules apply, and the built-in ones turned on (their ids,
// separated by commas; an id the reader does not know is ignored). One's own rules: see
// [replace_rules] below.
inline constexpr std::string_view kCleaningSection = "cleaning";
inline constexpr TextOption kBuiltinRulesOn{kCleaningSection, "builtin_on", "", 1024};
inline constexpr BoolOption kCleaningOn{kCleaningSection, "rules_on", true};

// The book's own section (use through InSection): the book's heading rule (a rule's id, "auto",
// or "custom" with its pattern), and the reading place in full-text mode, stored as a named
// bookmark's first three fields, "CHARACTERS,BYTEGUESS,CONTEXT" (places/whole_book_place.h).
inline constexpr TextOption kBookRuleOption{"", "chapterrule", "", 64};
inline constexpr TextOption kBookPatternOption{"", "chapterpattern", "", 1024};
// The name of the saved chapter rule whose pattern the book took (its pattern stays in
// chapterpattern, which older builds read as before).
inline constexpr TextOption kBookRuleNameOption{"", "chapterrulename", "", 256};
inline constexpr TextOption kFullTextPlace{"", "fulltext_place", "", 1024};
// Whether the book's chapters are listed once whatever the setting (the advice bar's 使用).
inline constexpr BoolOption kBookDedupOption{"", "chapter_dedup", false};

// [sync]: the WebDAV sync of places and bookmarks. The server's address (empty: no sync), the
// user, the folder below the address, whether plain HTTP to another machine was confirmed, this
// machine's own folder there (made at the first sync), and how far the server's clock is ahead
// of this machine's, in seconds. The password is kept in the desktop's secret store, never here.
inline constexpr TextOption kSyncUrl{"sync", "url", "", 1024};
inline constexpr TextOption kSyncUser{"sync", "user", "", 256};
inline constexpr TextOption kSyncFolder{"sync", "folder", "txtreader/", 1024};
inline constexpr BoolOption kSyncAllowHttp{"sync", "allow_http", false};
inline constexpr TextOption kSyncMachine{"sync", "machine", "", 64};
inline constexpr IntOption kSyncClockOffset{"sync", "clock_offset", 0, -315360000, 315360000};

// Every entry above, for code that goes through all of them (the tests of the table).
using OptionEntry = std::variant<const BoolOption*, const IntOption*, const ChoiceOption*, const TextOption*>;
std::span<const OptionEntry> AllOptions();

// ---------------------------------------------------------------------------------------------
// Per-book and list data: sections or keys named by a book, and lists of numbered keys. None is
// an entry of the table; each is read and written by the functions named.
// ---------------------------------------------------------------------------------------------

// The book's own section, named by BookName (also when that name is empty, or names a section
// above: a book named "font" keeps its keys beside the font's). Holds "markid", "startid",
// "chapterrule", "chapterpattern", "fulltext_place" (the entries with an empty section above).

// [bookmarks:BOOK]: the book's named bookmarks. "count" = how many; "1" … "count" = one each,
// "CHARACTERS,BYTEGUESS,CONTEXT,NAME" with the texts escaped (EncodeBookmark). Read by
// LoadBookmarks (a damaged entry is left out, a damaged count replaced by reading up to the
// first missing entry); SaveBookmarks writes the list and empties the entries beyond it.
inline constexpr std::string_view kBookmarksSectionPrefix = "bookmarks:";
inline constexpr std::string_view kBookmarkCountKey = "count";
inline constexpr int kMaxBookmarks = 500;

// [recent]: the books opened last, keys "1" … "10", newest first, each "PERMILLE,PATH" with the
// path escaped (EncodeRecentBook). LoadRecentBooks leaves damaged entries out; SaveRecentBooks
// writes only the keys whose value changes.
inline constexpr int kMaxRecentBooks = 10;

// [encodings]: one key per book (its BookName), the encoding chosen by hand, one of the names
// below (letter case ignored). ChosenEncoding reads it (damaged: none chosen); SetChosenEncoding.
inline constexpr std::string_view kEncodingSection = "encodings";
inline constexpr std::array<std::string_view, 5> kEncodingChoices = {"GBK", "Big5", "UTF-8", "UTF-16LE", "UTF-16BE"};

// [replace_rules]: one's own replace rules in their order. "count" = how many; "1" … "count" = one
// each, a line of ASCII JSON in the fields of the rules' export (cleaning/rules_json.h). A damaged
// entry is left out and listed on the page 净化; the others load.
inline constexpr std::string_view kReplaceRulesSection = "replace_rules";

// [chapter_rules]: one's own chapter rules saved under a name. "count" = how many; "1" … "count" =
// one each, a line of ASCII JSON {"name","pattern"} (chapters/saved_rules.h). A damaged entry is
// left out and named on the page 自定义目录规则; the others load.
inline constexpr std::string_view kSavedChapterRulesSection = "chapter_rules";

// [繁简转换]: one key per book (its BookName), the script's name from kScriptChoices. BookScript
// reads it (absent: the default script; damaged: the original text); SetBookScript.
inline constexpr std::string_view kScriptBooksSection = "\xB7\xB1\xBC\xF2\xD7\xAA\xBB\xBB";  // 繁简转换

// [sync:books]: the books the sync knows, "count" and "1" … "count", each a book's fingerprint.
// [sync:FINGERPRINT]: one book's sync state: "name" (its BookName here), "place" (this machine's
// place and its time), "remote" (the latest place of another machine), "marks" and "mark1" …
// (the bookmarks' journal: "ID,TIME,DELETED"). Written by sync/sync_engine.cpp.

}  // namespace txt
