// Named bookmarks: any number per book, besides the automatic reading place, in a section of
// their own per book ("bookmarks:" and the book's name). Each is kept as a place that survives
// the book being read from another encoding (characters, a byte guess and a piece of its text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reader/book_places.h"
#include "settings/option_table.h"

namespace txt {

struct NamedBookmark {
    Text name;  // GBK
    BookPlace place;
};

// The section that holds a book's bookmarks.
Text BookmarkSection(std::string_view bookName);

// A stored value and back: "characters,byte guess,text,name", the texts with "%", ",", blanks,
// quotes and control bytes written as "%" and two hexadecimal digits.
Text EncodeBookmark(const NamedBookmark& mark);
bool DecodeBookmark(std::string_view value, NamedBookmark& mark);

// Escaping of a text for a stored value, and back (false for a damaged escape).
Text EscapeValue(std::string_view text);
bool UnescapeValue(std::string_view value, Text& text);

// At most kMaxBookmarks are kept per book.
// The book's bookmarks in stored order. A damaged entry is left out; a damaged or missing count
// is replaced by reading entries up to the first missing one.
std::vector<NamedBookmark> LoadBookmarks(const OptionStore& store, std::string_view bookName);
// Stores the list, replacing the stored one (entries beyond it are emptied).
void SaveBookmarks(const OptionStore& store, std::string_view bookName, const std::vector<NamedBookmark>& marks);

}  // namespace txt
