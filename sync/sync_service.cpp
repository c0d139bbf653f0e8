#include "sync/sync_service.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include "platform/codepage.h"
#include "reader/book_places.h"
#include "reader/book_view.h"
#include "settings/option_table.h"
#include "sync/sync_password.h"

namespace txt {
namespace {

constexpr int kNoteEveryMs = 2000;
constexpr int kPeriodicMs = 5 * 60 * 1000;
constexpr int kFirstRetryMs = 30 * 1000;
constexpr int kLongestRetryMs = 30 * 60 * 1000;
constexpr std::size_t kMaxTitleBytes = 90;

QString Qs(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A chapter's heading on one line, cut at a character's start.
Text ShortTitle(const Text& heading)
{
    Text line;
    for (char c : heading) line.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (line.size() > kMaxTitleBytes) line.resize(CharacterStartAtOrBefore(line, kMaxTitleBytes));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace

SyncService::SyncService(ReaderParts parts, std::function<void(std::size_t)> jump, OptionStore store)
    : QObject(parts.window), parts_(parts), jump_(std::move(jump)), store_(std::move(store))
{
    password_ = new SyncPassword(this);
    thread_ = new QThread();
    setObjectName(QStringLiteral("sync"));
    thread_->setObjectName(QStringLiteral("sync"));
    worker_ = new QObject();
    worker_->moveToThread(thread_);
    thread_->start();
    BuildBars();

    listener_ = parts_.book.Listen([this](BookChange change) { BookChanged(change); });
    noteTimer_.setInterval(kNoteEveryMs);
    connect(&noteTimer_, &QTimer::timeout, this, [this] {
        if (placeMoved_) NotePlace();
    });
    noteTimer_.start();
    periodic_.setInterval(kPeriodicMs);
    connect(&periodic_, &QTimer::timeout, this, [this] {
        if (!book_.empty()) Request(Job{{book_}, true, true, {}});
    });
    periodic_.start();
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { Request(Job{{}, true, true, book_}); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Finish(); });
    // What the last session could not send goes now.
    QTimer::singleShot(0, this, [this] {
        if (Configured() && !SyncedBooks(store_).empty()) Request(Job{{}, true, false, {}});
    });
}

SyncService::~SyncService()
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->client) shared_->client->Cancel();
    }
    thread_->quit();
    if (shared_->running) {
        // Still in an exchange after its cancel: the program is ending; the thread goes with it.
        worker_ = nullptr;
        thread_ = nullptr;
        return;
    }
    thread_->wait();
    delete worker_;
    delete thread_;
}

bool SyncService::Configured() const
{
    return !store_.Get(kSyncUrl).empty();
}

void SyncService::BuildBars()
{
    auto* layout = parts_.textFrame ? qobject_cast<QBoxLayout*>(parts_.textFrame->layout()) : nullptr;
    QWidget* parent = parts_.textFrame ? static_cast<QWidget*>(parts_.textFrame) : parts_.window;

    offerBar = new QWidget(parent);
    offerBar->setObjectName(QStringLiteral("syncOfferBar"));
    offerBar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(offerBar);
    row->setContentsMargins(4, 2, 4, 2);
    offerText = new QLabel(offerBar);
    offerText->setObjectName(QStringLiteral("syncOfferText"));
    offerJump = new QPushButton(QStringLiteral("跳转(&J)"), offerBar);
    offerJump->setObjectName(QStringLiteral("syncOfferJump"));
    auto* close = new QToolButton(offerBar);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("留在这里"));
    row->addWidget(offerText, 1);
    row->addWidget(offerJump);
    row->addWidget(close);
    offerBar->hide();
    connect(offerJump, &QPushButton::clicked, this, [this] {
        offerBar->hide();
        if (jump_) jump_(offerOffset_);
        NotePlace();
        parts_.view->setFocus(Qt::OtherFocusReason);
    });
    connect(close, &QToolButton::clicked, this, [this] {
        offerBar->hide();
        if (const auto remote = RemotePlace(store_, book_)) declined_[book_] = remote->time;
    });

    passwordBar = new QWidget(parent);
    passwordBar->setObjectName(QStringLiteral("syncPasswordBar"));
    auto* ask = new QHBoxLayout(passwordBar);
    ask->setContentsMargins(4, 2, 4, 2);
    ask->addWidget(new QLabel(QStringLiteral("同步需要 WebDAV 密码（本次运行有效）："), passwordBar));
    passwordEdit = new QLineEdit(passwordBar);
    passwordEdit->setObjectName(QStringLiteral("syncPasswordEdit"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("确定"), passwordBar);
    auto* cancel = new QToolButton(passwordBar);
    cancel->setText(QStringLiteral("×"));
    ask->addWidget(passwordEdit, 1);
    ask->addWidget(ok);
    ask->addWidget(cancel);
    passwordBar->hide();
    const auto given = [this] {
        SyncPassword::Remember(PasswordAccount(Qs(store_.Get(kSyncUser)), Qs(store_.Get(kSyncUrl))),
                               passwordEdit->text());
        passwordEdit->clear();
        passwordBar->hide();
        waitingForPassword_ = false;
        if (pending_) {
            Job job = *pending_;
            pending_.reset();
            Request(std::move(job));
        }
    };
    connect(ok, &QPushButton::clicked, this, given);
    connect(passwordEdit, &QLineEdit::returnPressed, this, given);
    connect(cancel, &QToolButton::clicked, this, [this] {
        passwordBar->hide();
        passwordRefused_ = true;
        waitingForPassword_ = false;
        pending_.reset();
        parts_.commands.Say(QStringLiteral("同步已暂停：没有密码"));
    });

    if (layout) {
        layout->insertWidget(0, offerBar);
        layout->insertWidget(0, passwordBar);
    }
}

void SyncService::BookChanged(BookChange change)
{
    switch (change) {
        case BookChange::Loading:
            // Leaving a book: its place noted, and sent.
            NotePlace();
            offerBar->hide();
            if (!book_.empty()) Request(Job{{book_}, true, false, {}});
            book_.clear();
            break;
        case BookChange::Opened:
            book_ = parts_.book.IsOpen() ? BookFingerprint(parts_.book.BookText()) : std::string();
            if (book_.empty()) break;
            NotePlace();
            Request(Job{{book_}, true, true, book_});
            break;
        case BookChange::Place:
            placeMoved_ = true;
            break;
        default:
            break;
    }
}

void SyncService::NotePlace()
{
    placeMoved_ = false;
    if (book_.empty() || !Configured() || !parts_.book.IsOpen() || parts_.book.RestorePending() ||
        parts_.book.Loading())
        return;
    const OpenBook& book = parts_.book;
    const std::string_view text = book.BookText();
    const std::size_t offset = CharacterStartAtOrBefore(text, std::min(book.Place(), text.size()));
    PlaceRecord record;
    const std::optional<int> chapter = book.ChapterAt(offset);
    record.chapter = chapter ? *chapter : book.ShownChapter();
    record.chapterTitle = record.chapter >= 0 ? ShortTitle(book.ChapterEntry(record.chapter)) : Text();
    record.permille = static_cast<int>(PercentOf(offset, text.size()) * 10);
    record.wholeBook = book.ShowsWholeBook();
    record.place = PlaceAt(text, offset);
    try {
        // A book noted for the first time has been read here before the sync knew it: its place
        // counts as older than any other machine's.
        const bool first = !LocalPlace(store_, book_);
        NoteBookPlace(store_, book_, book.BookName(), record, first ? 1 : ServerNow(store_));
    } catch (const std::exception&) {
        // Config.ini cannot be written: the place goes with the next note.
    }
}

void SyncService::SyncNow()
{
    NotePlace();
    retry_.stop();
    passwordRefused_ = false;
    Request(Job{{}, true, true, book_});
}

void SyncService::SettingsChanged()
{
    retryMs_ = 0;
    retry_.stop();
    passwordRefused_ = false;
}

void SyncService::Request(Job job)
{
    if (!Configured()) return;
    if (job.books.empty()) {
        for (const std::string& fingerprint : SyncedBooks(store_)) job.books.insert(fingerprint);
        if (!book_.empty()) job.books.insert(book_);
    }
    if (busy_ || waitingForPassword_) {
        if (!pending_) {
            pending_ = std::move(job);
        } else {
            pending_->books.insert(job.books.begin(), job.books.end());
            pending_->push |= job.push;
            pending_->pull |= job.pull;
            if (!job.offerFor.empty()) pending_->offerFor = job.offerFor;
        }
        return;
    }
    const QString account = PasswordAccount(Qs(store_.Get(kSyncUser)), Qs(store_.Get(kSyncUrl)));
    if (const auto known = SyncPassword::SessionPassword(account)) {
        Run(std::move(job), known->toStdString());
        return;
    }
    if (passwordRefused_) return;
    waitingForPassword_ = true;
    pending_ = std::move(job);
    password_->Load(account, [this](std::optional<QString> password, bool storeRuns) {
        if (password || storeRuns) {
            // Found, or a secret store that holds none (a server without a password).
            if (!password)
                SyncPassword::Remember(PasswordAccount(Qs(store_.Get(kSyncUser)), Qs(store_.Get(kSyncUrl))), {});
            waitingForPassword_ = false;
            Job job = *pending_;
            pending_.reset();
            Request(std::move(job));
        } else {
            AskPassword();
        }
    });
}

void SyncService::AskPassword()
{
    passwordBar->show();
    passwordEdit->setFocus(Qt::OtherFocusReason);
}

void SyncService::Run(Job job, std::string password)
{
    busy_ = true;
    std::vector<LocalBook> books;
    const std::int64_t now = ServerNow(store_);
    try {
        for (const std::string& fingerprint : job.books) books.push_back(ReadLocalBook(store_, fingerprint, now));
    } catch (const std::exception&) {
    }
    const SyncConfig config = ReadSyncConfig(store_, std::move(password));
    shared_->running = true;
    QPointer<SyncService> self(this);
    QMetaObject::invokeMethod(
        worker_,
        [shared = shared_, self, job, books = std::move(books), config]() {
            auto outcome = std::make_shared<SyncOutcome>();
            QString failure;
            try {
                WebDavClient client(config.dav);
                {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->client = &client;
                }
                try {
                    *outcome = ExchangeBooks(client, config.machine, books, job.push, job.pull);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->client = nullptr;
                    throw;
                }
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->client = nullptr;
            } catch (const DavError& error) {
                failure = Qs(error.what());
            } catch (const std::exception& error) {
                failure = Qs(error.what());
            }
            shared->running = false;
            QMetaObject::invokeMethod(
                qApp,
                [self, job, outcome, failure] {
                    if (self) self->Done(job, outcome, failure);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SyncService::Done(Job job, std::shared_ptr<SyncOutcome> outcome, QString failure)
{
    busy_ = false;
    if (!failure.isEmpty()) {
        retryMs_ = retryMs_ == 0 ? kFirstRetryMs : std::min(retryMs_ * 2, kLongestRetryMs);
        retry_.start(retryMs_);
        const QString message = QStringLiteral("同步失败：") + failure;
        parts_.commands.Say(message + QStringLiteral("，%1 秒后重试").arg(retryMs_ / 1000));
        emit Finished(false, message);
    } else {
        retryMs_ = 0;
        try {
            ApplyOutcome(store_, *outcome);
        } catch (const std::exception&) {
        }
        QString message = QStringLiteral("同步完成");
        if (!outcome->skipped.empty()) {
            message += QStringLiteral("；跳过了服务器上 %1 个不是本程序的或已损坏的文件：%2")
                           .arg(outcome->skipped.size())
                           .arg(Qs(outcome->skipped.front()));
            parts_.commands.Say(message);
        }
        emit Finished(true, message);
        if (!job.offerFor.empty() && job.offerFor == book_) MaybeOffer();
    }
    if (pending_ && !waitingForPassword_) {
        Job next = *pending_;
        pending_.reset();
        Request(std::move(next));
    }
}

void SyncService::MaybeOffer()
{
    const OpenBook& book = parts_.book;
    if (book_.empty() || !book.IsOpen()) return;
    const std::optional<PlaceRecord> remote = RemotePlace(store_, book_);
    if (!remote) return;
    const std::optional<PlaceRecord> local = LocalPlace(store_, book_);
    if (local && remote->time <= local->time) return;
    const auto declined = declined_.find(book_);
    if (declined != declined_.end() && declined->second >= remote->time) return;
    const std::string_view text = book.BookText();
    const FoundPlace found = FindPlace(text, remote->place);
    const std::size_t here = book.Place();
    const std::size_t apart = found.offset > here ? found.offset - here : here - found.offset;
    if (apart < 200) return;  // already there
    const std::optional<int> chapter = book.ChapterAt(found.offset);
    const int number = (chapter ? *chapter : remote->chapter) + 1;
    const QString percent = Qs(Gb18030ToUtf8(PercentText(PercentOf(found.offset, text.size()))));
    offerOffset_ = found.offset;
    offerText->setText(QStringLiteral("在另一台电脑上读到了 第%1章（%2），跳转？").arg(number).arg(percent));
    offerBar->show();
}

void SyncService::Finish()
{
    NotePlace();
    if (!Configured() || book_.empty()) return;
    if (!busy_) Request(Job{{book_}, true, false, {}});
    // At most a moment for it; what is not sent by then goes at the next start.
    QDeadlineTimer deadline(kExitWaitMs);
    while (shared_->running && !deadline.hasExpired()) QThread::msleep(10);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->client) shared_->client->Cancel();
}

}  // namespace txt
