#include "sync/sync_records.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>

namespace txt {
namespace {

constexpr std::size_t kFingerprintPart = 64 * 1024;
constexpr std::string_view kPlaceHeader = "txtreader-sync place 1";
constexpr std::string_view kMarksHeader = "txtreader-sync marks 1";
constexpr std::string_view kIndexHeader = "txtreader-sync index 1";

// FNV-1a, 64 bits, from a given start.
std::uint64_t Fnv(std::uint64_t hash, std::string_view bytes)
{
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string Hex(std::uint64_t value)
{
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::uint64_t Mixed(std::uint64_t seed, std::string_view head, std::string_view tail, std::size_t length)
{
    const std::string size = std::to_string(length);
    std::uint64_t hash = Fnv(seed, size);
    hash = Fnv(hash, "|");
    hash = Fnv(hash, head);
    hash = Fnv(hash, "|");
    return Fnv(hash, tail);
}

bool ParseInt64(std::string_view text, std::int64_t& value)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseInt(std::string_view text, int& value, int min, int max)
{
    std::int64_t wide = 0;
    if (!ParseInt64(text, wide) || wide < min || wide > max) return false;
    value = static_cast<int>(wide);
    return true;
}

// The lines of a file after its first, which must be `header`; "key=value" each.
std::optional<std::vector<std::pair<std::string, std::string>>> Fields(std::string_view file, std::string_view header)
{
    std::vector<std::pair<std::string, std::string>> fields;
    bool first = true;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            if (line != header) return std::nullopt;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        fields.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    if (first) return std::nullopt;
    return fields;
}

std::vector<std::string_view> SplitTabs(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t tab = text.find('\t');
        parts.push_back(text.substr(0, tab));
        if (tab == std::string_view::npos) break;
        text.remove_prefix(tab + 1);
    }
    return parts;
}

std::string Begin(std::string_view header, std::string_view machine)
{
    return std::string(header) + "\nmachine=" + EscapeField(machine) + "\n";
}

}  // namespace

std::string BookFingerprint(std::string_view bookText)
{
    const std::string_view head = bookText.substr(0, kFingerprintPart);
    const std::string_view tail = bookText.substr(bookText.size() - std::min(bookText.size(), kFingerprintPart));
    return Hex(Mixed(0xcbf29ce484222325ull, head, tail, bookText.size())) +
           Hex(Mixed(0x84222325cbf29ce4ull, tail, head, bookText.size()));
}

bool IsFingerprint(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string MarkId(const NamedBookmark& mark)
{
    std::uint64_t hash = Fnv(0xcbf29ce484222325ull, mark.name);
    hash = Fnv(hash, "|" + std::to_string(mark.place.characters) + "|");
    return Hex(Fnv(hash, mark.place.context));
}

std::string EscapeField(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '=') {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool UnescapeField(std::string_view text, std::string& out)
{
    out.clear();
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) return false;
        if (c != '%') {
            out += static_cast<char>(c);
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = digit(text[i + 1]);
        const int low = digit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string EncodePlaceFile(std::string_view machine, const PlaceRecord& record)
{
    std::string out = Begin(kPlaceHeader, machine);
    out += "time=" + std::to_string(record.time) + "\n";
    out += "name=" + EscapeField(record.bookName) + "\n";
    out += "chapter=" + std::to_string(record.chapter) + "\n";
    out += "title=" + EscapeField(record.chapterTitle) + "\n";
    out += "permille=" + std::to_string(record.permille) + "\n";
    out += std::string("mode=") + (record.wholeBook ? "whole" : "chapter") + "\n";
    out += "characters=" + std::to_string(record.place.characters) + "\n";
    out += "byte=" + std::to_string(record.place.byteGuess) + "\n";
    out += "context=" + EscapeField(record.place.context) + "\n";
    return out;
}

std::optional<PlaceRecord> DecodePlaceFile(std::string_view file)
{
    const auto fields = Fields(file, kPlaceHeader);
    if (!fields) return std::nullopt;
    PlaceRecord record;
    std::set<std::string> seen;
    for (const auto& [key, value] : *fields) {
        bool ok = true;
        if (key == "machine") {
        } else if (key == "time") {
            ok = ParseInt64(value, record.time) && record.time >= 0;
        } else if (key == "name") {
            ok = UnescapeField(value, record.bookName);
        } else if (key == "chapter") {
            ok = ParseInt(value, record.chapter, -1, 10'000'000);
        } else if (key == "title") {
            ok = UnescapeField(value, record.chapterTitle);
        } else if (key == "permille") {
            ok = ParseInt(value, record.permille, 0, 1000);
        } else if (key == "mode") {
            ok = value == "whole" || value == "chapter";
            record.wholeBook = value == "whole";
        } else if (key == "characters") {
            ok = ParseInt64(value, record.place.characters) && record.place.characters >= 0;
        } else if (key == "byte") {
            ok = ParseInt64(value, record.place.byteGuess) && record.place.byteGuess >= 0;
        } else if (key == "context") {
            ok = UnescapeField(value, record.place.context);
        }  // keys of a later version are passed over
        if (!ok) return std::nullopt;
        seen.insert(key);
    }
    for (const char* needed : {"time", "characters", "byte", "context"})
        if (!seen.count(needed)) return std::nullopt;
    return record;
}

std::string EncodeMarksFile(std::string_view machine, const MarkJournal& journal)
{
    std::string out = Begin(kMarksHeader, machine);
    for (const auto& [id, state] : journal) {
        out += "mark=" + id + "\t" + std::to_string(state.time) + "\t" + (state.deleted ? "deleted" : "alive");
        if (!state.deleted) out += "\t" + EscapeField(EncodeBookmark(state.mark));
        out += "\n";
    }
    return out;
}

std::optional<MarkJournal> DecodeMarksFile(std::string_view file)
{
    const auto fields = Fields(file, kMarksHeader);
    if (!fields) return std::nullopt;
    MarkJournal journal;
    for (const auto& [key, value] : *fields) {
        if (key != "mark") continue;
        const auto parts = SplitTabs(value);
        if (parts.size() < 3) return std::nullopt;
        MarkState state;
        const std::string id(parts[0]);
        if (id.size() != 16 ||
            !std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        if (!ParseInt64(parts[1], state.time) || state.time < 0) return std::nullopt;
        if (parts[2] == "deleted") {
            state.deleted = true;
        } else if (parts[2] == "alive" && parts.size() >= 4) {
            std::string stored;
            if (!UnescapeField(parts[3], stored) || !DecodeBookmark(stored, state.mark)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        journal[id] = std::move(state);
    }
    return journal;
}

std::string EncodeIndexFile(std::string_view machine, const std::map<std::string, std::int64_t>& books)
{
    std::string out = Begin(kIndexHeader, machine);
    for (const auto& [fingerprint, time] : books) out += "book=" + fingerprint + "\t" + std::to_string(time) + "\n";
    return out;
}

std::optional<std::map<std::string, std::int64_t>> DecodeIndexFile(std::string_view file)
{
    const auto fields = Fields(file, kIndexHeader);
    if (!fields) return std::nullopt;
    std::map<std::string, std::int64_t> books;
    for (const auto& [key, value] : *fields) {
        if (key != "book") continue;
        const auto parts = SplitTabs(value);
        std::int64_t time = 0;
        if (parts.size() != 2 || !IsFingerprint(parts[0]) || !ParseInt64(parts[1], time)) return std::nullopt;
        books[std::string(parts[0])] = time;
    }
    return books;
}

void MergeJournal(MarkJournal& into, const MarkJournal& other)
{
    for (const auto& [id, state] : other) {
        auto found = into.find(id);
        if (found == into.end()) {
            into[id] = state;
            continue;
        }
        MarkState& mine = found->second;
        if (state.time > mine.time || (state.time == mine.time && state.deleted && !mine.deleted)) mine = state;
    }
}

void NoteLocalMarks(MarkJournal& journal, const std::vector<NamedBookmark>& marks, std::int64_t now)
{
    std::set<std::string> present;
    for (const NamedBookmark& mark : marks) {
        const std::string id = MarkId(mark);
        present.insert(id);
        auto found = journal.find(id);
        if (found == journal.end() || found->second.deleted) {
            // New here, or added again after its deletion: alive from now (never earlier than the
            // tombstone it replaces).
            const std::int64_t since = found == journal.end() ? now : std::max(now, found->second.time + 1);
            journal[id] = MarkState{since, false, mark};
        } else {
            found->second.mark = mark;
        }
    }
    for (auto& [id, state] : journal) {
        if (state.deleted || present.count(id)) continue;
        state = MarkState{std::max(now, state.time + 1), true, {}};
    }
}

std::vector<NamedBookmark> ApplyJournal(std::vector<NamedBookmark> marks, const MarkJournal& journal)
{
    std::set<std::string> present;
    std::vector<NamedBookmark> kept;
    for (NamedBookmark& mark : marks) {
        const std::string id = MarkId(mark);
        const auto found = journal.find(id);
        if (found != journal.end() && found->second.deleted) continue;
        if (!present.insert(id).second) continue;
        kept.push_back(std::move(mark));
    }
    // Living bookmarks this list lacks join it in the order of their time.
    std::vector<const MarkState*> joining;
    for (const auto& [id, state] : journal)
        if (!state.deleted && !present.count(id)) joining.push_back(&state);
    std::stable_sort(joining.begin(), joining.end(),
                     [](const MarkState* a, const MarkState* b) { return a->time < b->time; });
    for (const MarkState* state : joining) {
        if (kept.size() >= static_cast<std::size_t>(kMaxBookmarks)) break;
        kept.push_back(state->mark);
    }
    return kept;
}

const PlaceRecord* LaterPlace(const PlaceRecord* a, const PlaceRecord* b)
{
    if (!a) return b;
    if (!b) return a;
    return b->time > a->time ? b : a;
}

}  // namespace txt
