// Which script a book is read in: the choice stored for each book in Config.ini, and the default
// for books without one.
#pragma once

#include "reader/script_convert.h"
#include "settings/option_table.h"

namespace txt {

// Section "繁简转换" (kScriptBooksSection): one key per book (its BookName), the script's name
// as the value. kDefaultScriptOption: the script of books without a choice.

// The default; a missing or damaged value is the original text.
Script DefaultScript(const OptionStore& store);
void SetDefaultScript(const OptionStore& store, Script script);

// The book's own choice; the default when none is stored, the original text when the stored
// value is damaged.
Script BookScript(const OptionStore& store, std::string_view bookName);
void SetBookScript(const OptionStore& store, std::string_view bookName, Script script);

}  // namespace txt
