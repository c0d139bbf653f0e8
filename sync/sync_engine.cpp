#include "sync/sync_engine.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

#include "places/whole_book_place.h"
#include "settings/option_table.h"

namespace txt {
namespace {

constexpr std::string_view kBookSectionPrefix = "sync:";
constexpr std::string_view kBooksSection = "sync:books";
constexpr int kMaxSyncedBooks = 2000;
constexpr int kMaxJournal = 4 * kMaxBookmarks;

std::string BookSection(const std::string& fingerprint)
{
    return std::string(kBookSectionPrefix) + fingerprint;
}

TextOption Key(const std::string& section, std::string_view key)
{
    return TextOption{section, key, "", kMaxStoredBytes};
}

bool ParseWide(std::string_view text, std::int64_t& value)
{
    try {
        std::size_t used = 0;
        const std::string copy(TrimBlanksAndTabs(text));
        value = std::stoll(copy, &used);
        return used == copy.size() && !copy.empty();
    } catch (...) {
        return false;
    }
}

std::string StoredPlace(const PlaceRecord& record)
{
    std::string line = EncodePlaceFile("", record);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::replace(line.begin(), line.end(), '\n', '\t');
    return line;
}

std::optional<PlaceRecord> DecodeStoredPlace(const OptionStore& store, const std::string& section, std::string_view key)
{
    // One line: the file's line breaks stored as tabs (a tab inside a field is escaped).
    std::string file = store.Raw(section, key);
    std::replace(file.begin(), file.end(), '\t', '\n');
    return DecodePlaceFile(file);
}

void StoreJournal(const OptionStore& store, const std::string& section, const MarkJournal& journal)
{
    // The newest entries are kept when there are too many.
    std::vector<std::pair<std::string, MarkState>> entries(journal.begin(), journal.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.time > b.second.time; });
    if (entries.size() > static_cast<std::size_t>(kMaxJournal)) entries.resize(kMaxJournal);
    int old = 0;
    ParseIntValue(store.Raw(section, "marks"), old);
    int i = 0;
    for (const auto& [id, state] : entries) {
        ++i;
        const std::string value = id + "," + std::to_string(state.time) + "," + (state.deleted ? "1" : "0");
        if (store.Raw(section, "mark" + std::to_string(i)) != value)
            store.Set(Key(section, "mark" + std::to_string(i)), value);
    }
    for (int j = i + 1; j <= std::min(old, kMaxJournal); ++j) store.Set(Key(section, "mark" + std::to_string(j)), "");
    if (old != i) store.Set(Key(section, "marks"), std::to_string(i));
}

MarkJournal LoadJournal(const OptionStore& store, const std::string& section, const std::vector<NamedBookmark>& marks)
{
    std::map<std::string, const NamedBookmark*> byId;
    for (const NamedBookmark& mark : marks) byId[MarkId(mark)] = &mark;
    MarkJournal journal;
    int count = 0;
    if (!ParseIntValue(store.Raw(section, "marks"), count) || count < 0) count = 0;
    for (int i = 1; i <= std::min(count, kMaxJournal); ++i) {
        const Text value = store.Raw(section, "mark" + std::to_string(i));
        const std::size_t first = value.find(',');
        const std::size_t second = value.find(',', first == Text::npos ? first : first + 1);
        if (first != 16 || second == Text::npos) continue;  // a damaged entry is left out
        MarkState state;
        if (!ParseWide(value.substr(first + 1, second - first - 1), state.time)) continue;
        const Text flag = value.substr(second + 1);
        if (flag != "0" && flag != "1") continue;
        state.deleted = flag == "1";
        const std::string id = value.substr(0, 16);
        if (!state.deleted) {
            const auto found = byId.find(id);
            if (found != byId.end()) state.mark = *found->second;
        }
        journal[id] = std::move(state);
    }
    return journal;
}

std::string NewMachineName()
{
    std::random_device device;
    std::mt19937_64 engine((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           static_cast<std::uint64_t>(SyncClockNow()));
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(engine()));
    return std::string("m-") + buffer;
}

bool IsMachineName(std::string_view name)
{
    // "m-" and hexadecimal digits, as NewMachineName makes them.
    return name.size() >= 3 && name.size() <= 64 && name.substr(0, 2) == "m-" &&
           std::all_of(name.begin() + 2, name.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::int64_t SyncClockNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t ServerNow(const OptionStore& store)
{
    return SyncClockNow() + static_cast<std::int64_t>(store.Get(kSyncClockOffset)) * 1000;
}

SyncConfig ReadSyncConfig(const OptionStore& store, std::string password)
{
    SyncConfig config;
    config.dav.url = store.Get(kSyncUrl);
    config.dav.user = store.Get(kSyncUser);
    config.dav.folder = store.Get(kSyncFolder);
    config.dav.allowPlainHttp = store.Get(kSyncAllowHttp);
    config.dav.password = std::move(password);
    config.machine = store.Get(kSyncMachine);
    if (!IsMachineName(config.machine)) {
        config.machine = NewMachineName();
        store.Set(kSyncMachine, config.machine);
    }
    return config;
}

std::vector<std::string> SyncedBooks(const OptionStore& store)
{
    std::vector<std::string> books;
    int count = 0;
    if (!ParseIntValue(store.Raw(kBooksSection, "count"), count) || count < 0) count = 0;
    for (int i = 1; i <= std::min(count, kMaxSyncedBooks); ++i) {
        const Text value = store.Raw(kBooksSection, std::to_string(i));
        if (IsFingerprint(value)) books.push_back(value);
    }
    return books;
}

std::string FingerprintOfName(const OptionStore& store, const Text& name)
{
    for (const std::string& fingerprint : SyncedBooks(store))
        if (store.Raw(BookSection(fingerprint), "name") == name) return fingerprint;
    return {};
}

LocalBook ReadLocalBook(const OptionStore& store, const std::string& fingerprint, std::int64_t now)
{
    LocalBook book;
    book.fingerprint = fingerprint;
    const std::string section = BookSection(fingerprint);
    std::string name;
    book.name = store.Raw(section, "name");
    book.place = LocalPlace(store, fingerprint);
    const std::vector<NamedBookmark> marks = LoadBookmarks(store, book.name);
    book.journal = LoadJournal(store, section, marks);
    NoteLocalMarks(book.journal, marks, now);
    return book;
}

std::optional<PlaceRecord> LocalPlace(const OptionStore& store, const std::string& fingerprint)
{
    return DecodeStoredPlace(store, BookSection(fingerprint), "place");
}

std::optional<PlaceRecord> RemotePlace(const OptionStore& store, const std::string& fingerprint)
{
    return DecodeStoredPlace(store, BookSection(fingerprint), "remote");
}

void NoteBookPlace(const OptionStore& store, const std::string& fingerprint, const Text& name, PlaceRecord place,
                   std::int64_t now)
{
    const std::string section = BookSection(fingerprint);
    const std::optional<PlaceRecord> old = LocalPlace(store, fingerprint);
    place.bookName = name;
    place.time = old ? old->time : now;
    if (old && old->place.characters == place.place.characters && old->wholeBook == place.wholeBook &&
        old->bookName == name && old->chapter == place.chapter) {
        // Not moved: nothing to write.
    } else {
        place.time = std::max(now, old ? old->time + 1 : now);
        store.Set(Key(section, "place"), StoredPlace(place));
    }
    if (store.Raw(section, "name") != name) store.Set(Key(section, "name"), name);
    std::vector<std::string> books = SyncedBooks(store);
    if (std::find(books.begin(), books.end(), fingerprint) == books.end() && books.size() < kMaxSyncedBooks) {
        const std::string index = std::to_string(books.size() + 1);
        store.Set(Key(std::string(kBooksSection), index), fingerprint);
        store.Set(Key(std::string(kBooksSection), "count"), index);
    }
}

SyncOutcome ExchangeBooks(WebDavClient& client, const std::string& machine, const std::vector<LocalBook>& books,
                          bool push, bool pull)
{
    SyncOutcome outcome;
    std::vector<std::string> others;
    std::map<std::string, std::map<std::string, std::int64_t>> indexes;  // machine → its books
    if (pull) {
        std::vector<std::string> members;
        try {
            members = client.List("");
        } catch (const DavError& error) {
            if (error.Failure() != DavFailure::NotFound || !push) throw;
        }
        for (const std::string& member : members) {
            if (member.size() < 2 || member.back() != '/') continue;  // files beside the folders are not ours
            const std::string name = member.substr(0, member.size() - 1);
            if (name == machine) continue;
            if (!IsMachineName(name)) {
                outcome.skipped.push_back(member);
                continue;
            }
            DavResponse response;
            if (!client.Get(name + "/index.txt", response)) continue;
            auto index = DecodeIndexFile(response.body);
            if (!index) {
                outcome.skipped.push_back(name + "/index.txt");
                continue;
            }
            indexes[name] = std::move(*index);
            others.push_back(name);
        }
    }
    for (const LocalBook& book : books) {
        BookOutcome result;
        result.fingerprint = book.fingerprint;
        result.journal = book.journal;
        const PlaceRecord* latest = nullptr;
        std::vector<PlaceRecord> places;
        places.reserve(others.size());
        for (const std::string& other : others) {
            if (!indexes[other].count(book.fingerprint)) continue;
            DavResponse response;
            const std::string placePath = other + "/" + book.fingerprint + ".place";
            if (client.Get(placePath, response)) {
                if (auto record = DecodePlaceFile(response.body)) {
                    places.push_back(std::move(*record));
                } else {
                    outcome.skipped.push_back(placePath);
                }
            }
            const std::string marksPath = other + "/" + book.fingerprint + ".marks";
            if (client.Get(marksPath, response)) {
                if (auto journal = DecodeMarksFile(response.body)) {
                    MergeJournal(result.journal, *journal);
                } else {
                    outcome.skipped.push_back(marksPath);
                }
            }
        }
        for (const PlaceRecord& place : places) latest = LaterPlace(latest, &place);
        if (latest) result.remote = *latest;
        outcome.books.push_back(std::move(result));
    }
    if (push && !books.empty()) {
        client.EnsureFolder(machine + "/");
        for (std::size_t i = 0; i < books.size(); ++i) {
            const LocalBook& book = books[i];
            if (book.place)
                client.PutAtomic(machine + "/" + book.fingerprint + ".place", EncodePlaceFile(machine, *book.place));
            client.PutAtomic(machine + "/" + book.fingerprint + ".marks",
                             EncodeMarksFile(machine, outcome.books[i].journal));
        }
        // The index last, guarded by its ETag: a second program of this machine writing it
        // meanwhile makes the write start over from what that one wrote.
        for (int attempt = 0;; ++attempt) {
            DavResponse response;
            std::map<std::string, std::int64_t> index;
            const bool exists = client.Get(machine + "/index.txt", response);
            if (exists) {
                if (auto read = DecodeIndexFile(response.body)) {
                    index = std::move(*read);
                } else {
                    outcome.skipped.push_back(machine + "/index.txt");
                }
            }
            for (const LocalBook& book : books) index[book.fingerprint] = book.place ? book.place->time : 0;
            try {
                client.PutAtomic(machine + "/index.txt", EncodeIndexFile(machine, index),
                                 exists && !response.etag.empty() ? response.etag : std::string(), !exists);
                break;
            } catch (const DavError& error) {
                if (error.Failure() != DavFailure::Changed || attempt >= 2) throw;
            }
        }
    }
    outcome.clockOffset = client.ClockOffset();
    outcome.measured = true;
    return outcome;
}

void ApplyOutcome(const OptionStore& store, const SyncOutcome& outcome)
{
    if (outcome.measured) {
        const std::int64_t seconds = outcome.clockOffset / 1000;
        // Only an offset that matters is kept (a second either way is the Date header's grain).
        const int stored = store.Get(kSyncClockOffset);
        if (std::llabs(seconds - stored) > 2)
            store.Set(kSyncClockOffset,
                      static_cast<int>(std::clamp<std::int64_t>(seconds, kSyncClockOffset.min, kSyncClockOffset.max)));
    }
    const std::int64_t now = ServerNow(store);
    for (const BookOutcome& book : outcome.books) {
        const std::string section = BookSection(book.fingerprint);
        const Text name = store.Raw(section, "name");
        // What changed here meanwhile counts too: the list as it is now, noted in the journal.
        const std::vector<NamedBookmark> marks = LoadBookmarks(store, name);
        MarkJournal journal = LoadJournal(store, section, marks);
        NoteLocalMarks(journal, marks, now);
        MergeJournal(journal, book.journal);
        const std::vector<NamedBookmark> merged = ApplyJournal(marks, journal);
        bool same = merged.size() == marks.size();
        for (std::size_t i = 0; same && i < merged.size(); ++i) same = MarkId(merged[i]) == MarkId(marks[i]);
        if (!same) SaveBookmarks(store, name, merged);
        StoreJournal(store, section, journal);
        if (book.remote) {
            const std::optional<PlaceRecord> known = RemotePlace(store, book.fingerprint);
            if (!known || book.remote->time >= known->time)
                store.Set(Key(section, "remote"), StoredPlace(*book.remote));
        }
    }
}

}  // namespace txt
