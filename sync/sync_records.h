// What travels between machines: a book's fingerprint, its reading place and its bookmarks with
// their tombstones, as small text files of their own, and the merge of the copies of two or more
// machines. No network and no settings file here: the rules alone.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "places/named_bookmarks.h"
#include "reader/book_places.h"

namespace txt {

// A book known by its text, not by its path or name: a hash of the first and the last 64 KB of
// the text model (the decoded text, line breaks CR LF) and its length, as 32 hexadecimal digits.
// The same novel under another name or read from another encoding has the same fingerprint.
std::string BookFingerprint(std::string_view bookText);
// 32 lower-case hexadecimal digits.
bool IsFingerprint(std::string_view text);

// A reading place as another machine sees it: where in the book (a BookPlace, found again in
// the book's own text), which chapter that was there, how far through, in which mode, and when.
struct PlaceRecord {
    std::int64_t time = 0;   // milliseconds since 1970, on the server's clock
    Text bookName;           // the book's name on the machine that wrote it (GBK)
    int chapter = -1;        // the chapter list's index there (-1: none)
    Text chapterTitle;       // that chapter's heading (GBK)
    int permille = 0;        // how far through the book, 0 to 1000
    bool wholeBook = false;  // read in full-text mode
    BookPlace place;
};

// One bookmark's state in the journal: alive (with the bookmark) or a tombstone, and since when.
struct MarkState {
    std::int64_t time = 0;
    bool deleted = false;
    NamedBookmark mark;  // empty for a tombstone
};
// Bookmarks by their id (MarkId).
using MarkJournal = std::map<std::string, MarkState>;

// A bookmark's id: a hash of its name and place (16 hexadecimal digits).
std::string MarkId(const NamedBookmark& mark);

// The files on the server, and back. A file that is not ours (another first line), damaged or
// of another book gives nothing.
std::string EncodePlaceFile(std::string_view machine, const PlaceRecord& record);
std::optional<PlaceRecord> DecodePlaceFile(std::string_view file);
std::string EncodeMarksFile(std::string_view machine, const MarkJournal& journal);
std::optional<MarkJournal> DecodeMarksFile(std::string_view file);
// A machine's index: the books it wrote, each with the time of its last write.
std::string EncodeIndexFile(std::string_view machine, const std::map<std::string, std::int64_t>& books);
std::optional<std::map<std::string, std::int64_t>> DecodeIndexFile(std::string_view file);

// The merge of journals: per bookmark the later state (a tie keeps the tombstone).
void MergeJournal(MarkJournal& into, const MarkJournal& other);
// The local bookmarks against the journal last kept: a bookmark that is new gets an entry of
// `now`, one that is gone from the list becomes a tombstone of `now`.
void NoteLocalMarks(MarkJournal& journal, const std::vector<NamedBookmark>& marks, std::int64_t now);
// The local list after a merged journal: tombstoned bookmarks leave it, living ones it lacks
// join it at the end; its own order stays. Bookmarks the journal does not know stay.
std::vector<NamedBookmark> ApplyJournal(std::vector<NamedBookmark> marks, const MarkJournal& journal);

// The later of two places (the first on a tie); none when neither is.
const PlaceRecord* LaterPlace(const PlaceRecord* a, const PlaceRecord* b);

// Escapes every byte outside printable ASCII, and "%", "=", tab and blank, as "%" and two
// hexadecimal digits; false for a damaged escape.
std::string EscapeField(std::string_view text);
bool UnescapeField(std::string_view text, std::string& out);

}  // namespace txt
