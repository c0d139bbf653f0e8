// The sync at work while reading: the open book's place noted as it moves, an exchange with the
// WebDAV folder at opening a book, on leaving it, every few minutes, at exit and by hand, always
// on a thread of its own (never the window's); a failed exchange tried again later with a
// growing pause; and the bar that offers another machine's later place of the book.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "reader/open_book.h"
#include "reader/reader_parts.h"
#include "settings/options.h"
#include "sync/sync_engine.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace txt {

class SyncPassword;

class SyncService : public QObject {
    Q_OBJECT
public:
    // `jump` shows a place of the open book (a byte offset), as going to a bookmark does.
    SyncService(ReaderParts parts, std::function<void(std::size_t offset)> jump,
                OptionStore store = OptionStore::ForRun());
    ~SyncService() override;

    // 立即同步: every book the sync knows, now.
    void SyncNow();
    // The settings were saved on the page: the next exchange uses them.
    void SettingsChanged();
    bool Configured() const;
    // True while an exchange runs.
    bool Busy() const { return busy_; }

    // The offer to jump to another machine's place, and the request for the password.
    QWidget* offerBar = nullptr;
    QLabel* offerText = nullptr;
    QPushButton* offerJump = nullptr;
    QWidget* passwordBar = nullptr;
    QLineEdit* passwordEdit = nullptr;

    // The time an exchange may take at exit before the program ends without it.
    static constexpr int kExitWaitMs = 450;

signals:
    // An exchange ended: how it went, in the user's words.
    void Finished(bool ok, const QString& message);

private:
    struct Job {
        std::set<std::string> books;
        bool push = false;
        bool pull = false;
        std::string offerFor;  // the book whose place may be offered when this ends
    };

    void BookChanged(BookChange change);
    void NotePlace();
    void Request(Job job);
    void Run(Job job, std::string password);
    void Done(Job job, std::shared_ptr<SyncOutcome> outcome, QString failure);
    void MaybeOffer();
    void AskPassword();
    void Finish();
    void BuildBars();

    ReaderParts parts_;
    std::function<void(std::size_t)> jump_;
    OptionStore store_;
    OpenBook::Subscription listener_;
    SyncPassword* password_ = nullptr;
    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr;  // lives in thread_
    // What the worker shares with the window's thread; it outlives the service at exit.
    struct Shared {
        std::mutex mutex;
        WebDavClient* client = nullptr;  // the exchange under way, for a cancel
        std::atomic<bool> running{false};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool busy_ = false;
    bool waitingForPassword_ = false;
    bool passwordRefused_ = false;  // asked once per session: not again after 取消
    std::optional<Job> pending_;
    std::string book_;  // the open book's fingerprint
    std::size_t offerOffset_ = 0;
    std::map<std::string, std::int64_t> declined_;  // a place offered and closed, by its time
    bool placeMoved_ = false;
    QTimer noteTimer_;
    QTimer periodic_;
    QTimer retry_;
    int retryMs_ = 0;
};

}  // namespace txt
