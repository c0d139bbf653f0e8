// The sync of reading places and bookmarks: the local state of each book kept in Config.ini
// (read and written on the caller's thread, never waiting for the network), and the exchange
// with the WebDAV folder (any thread): each machine writes only its own files, reads the
// others', and the merge takes per book the later place and the union of the bookmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/options.h"
#include "sync/sync_records.h"
#include "sync/webdav_client.h"

namespace txt {

// Milliseconds since 1970 on this machine's clock.
std::int64_t SyncClockNow();

// [sync] as the exchange needs it; the password is never in Config.ini.
struct SyncConfig {
    DavSettings dav;
    std::string machine;  // this machine's folder on the server
    bool Configured() const { return !dav.url.empty(); }
};
// The settings; the machine's name is made and stored at the first call.
SyncConfig ReadSyncConfig(const OptionStore& store, std::string password = {});

// A book's local state, read on the window's thread and handed to the exchange.
struct LocalBook {
    std::string fingerprint;
    Text name;
    std::optional<PlaceRecord> place;  // this machine's, its time on the server's clock
    MarkJournal journal;               // the journal with the local list noted in it
};

// The books this machine has noted, their fingerprints.
std::vector<std::string> SyncedBooks(const OptionStore& store);
LocalBook ReadLocalBook(const OptionStore& store, const std::string& fingerprint, std::int64_t now);
// Notes the open book and its place: the place's time becomes `now` when it moved (time in
// `place` is ignored). The book joins the synced books.
void NoteBookPlace(const OptionStore& store, const std::string& fingerprint, const Text& name, PlaceRecord place,
                   std::int64_t now);
// The fingerprint last noted for a book's name (empty when none).
std::string FingerprintOfName(const OptionStore& store, const Text& name);
// The time on the server's clock: this machine's clock corrected by the offset last measured.
std::int64_t ServerNow(const OptionStore& store);

// What an exchange brought back for one book.
struct BookOutcome {
    std::string fingerprint;
    MarkJournal journal;                // merged: local and every other machine's
    std::optional<PlaceRecord> remote;  // the latest place of another machine
};
struct SyncOutcome {
    std::vector<BookOutcome> books;
    std::vector<std::string> skipped;  // files on the server that were damaged or not ours
    std::int64_t clockOffset = 0;      // the server's clock minus ours
    bool measured = false;
};

// The exchange: reads the other machines' files of the books (pull) and writes this machine's
// (push), index last. Throws DavError; nothing local is touched.
SyncOutcome ExchangeBooks(WebDavClient& client, const std::string& machine, const std::vector<LocalBook>& books,
                          bool push, bool pull);
// Puts an outcome into the local state (the caller's thread): bookmarks added or deleted on other
// machines, the journal, the latest place of another machine (for the offer to jump there).
void ApplyOutcome(const OptionStore& store, const SyncOutcome& outcome);

// The latest place of another machine that an exchange brought for a book (none when none).
std::optional<PlaceRecord> RemotePlace(const OptionStore& store, const std::string& fingerprint);
// This machine's own noted place of a book.
std::optional<PlaceRecord> LocalPlace(const OptionStore& store, const std::string& fingerprint);

}  // namespace txt
