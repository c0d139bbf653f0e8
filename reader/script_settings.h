// Which script a book is read in: the choice stored for each book in Config.ini, and the default
// for books without one.
#pragma once

#include "reader/script_convert.h"
#include "settings/options.h"

namespace txt {

// Section "繁简转换": one key per book (its BookName), the script's name as the value.
// Section "繁简转换设置", key "default": the script of books without a choice.
inline constexpr std::string_view kScriptBooksSection = "\xB7\xB1\xBC\xF2\xD7\xAA\xBB\xBB";  // 繁简转换
inline constexpr std::string_view kScriptSettingsSection =
    "\xB7\xB1\xBC\xF2\xD7\xAA\xBB\xBB\xC9\xE8\xD6\xC3";  // 繁简转换设置

// The default; a missing or damaged value is the original text.
Script DefaultScript(const OptionStore& store);
void SetDefaultScript(const OptionStore& store, Script script);

// The book's own choice; the default when none is stored, the original text when the stored
// value is damaged.
Script BookScript(const OptionStore& store, std::string_view bookName);
void SetBookScript(const OptionStore& store, std::string_view bookName, Script script);

// Section "繁简转换设置", key "find_any_script": the find bar's 简繁通搜 (off unless chosen).
inline constexpr BoolOption kFindAnyScript{kScriptSettingsSection, "find_any_script", false};

}  // namespace txt
