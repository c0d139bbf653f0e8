// The books opened last, newest first, each with how far through it the reader was, and the
// encoding chosen for a book by hand, each in a section of its own.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "reader/encoding.h"
#include "settings/option_table.h"

namespace txt {

// [recent] (kRecentSection) holds the list, keys "1" … kMaxRecentBooks, and kReopenLastBook.

struct RecentBook {
    Text path;         // GBK (GB18030) text of the file's path
    int permille = 0;  // progress, 0 to 1000
};

// A stored entry and back: "permille,path" with the path escaped as bookmarks escape their texts.
Text EncodeRecentBook(const RecentBook& book);
bool DecodeRecentBook(std::string_view value, RecentBook& book);

// The list, newest first; a damaged entry is left out.
std::vector<RecentBook> LoadRecentBooks(const OptionStore& store);
void SaveRecentBooks(const OptionStore& store, const std::vector<RecentBook>& books);
// The book to the front of the list (one entry per path), the list cut to ten.
std::vector<RecentBook> WithRecentBook(std::vector<RecentBook> books, const RecentBook& book);
std::vector<RecentBook> WithoutRecentBook(std::vector<RecentBook> books, std::string_view path);

// The encoding chosen by hand for a book (by its name, in kEncodingSection), used at its next
// opening.
std::optional<TextEncoding::Kind> ChosenEncoding(const OptionStore& store, std::string_view bookName);
void SetChosenEncoding(const OptionStore& store, std::string_view bookName, TextEncoding::Kind kind);
// "GBK", "Big5", "UTF-8", "UTF-16LE", "UTF-16BE" (GB18030 is stored as GBK: the same handling).
std::string_view EncodingChoiceName(TextEncoding::Kind kind);

}  // namespace txt
