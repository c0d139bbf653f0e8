#include "places/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/qtext.h"
#include "reader/script_convert.h"
#include "reader/script_forms.h"
#include "reader/script_settings.h"

namespace txt {

namespace {
constexpr int kListRows = 6;

QString ToQ16(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string FromQ16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}
}  // namespace

FindBar::FindBar(QWidget* parent, OptionStore store) : QWidget(parent), store_(std::move(store))
{
    setObjectName(QStringLiteral("findBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("查找："), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("findEdit"));
    edit_->setClearButtonEnabled(true);
    label->setBuddy(edit_);
    const auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton* previous = button("findPrevious", QStringLiteral("上一个"), QStringLiteral("上一个 (Shift+F3)"));
    QToolButton* next = button("findNext", QStringLiteral("下一个"), QStringLiteral("下一个 (Enter, F3)"));
    QToolButton* close = button("findClose", QStringLiteral("×"), QStringLiteral("关闭 (Esc)"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("findStatus"));
    anyScript_ = new QCheckBox(QStringLiteral("简繁通搜"), this);
    anyScript_->setObjectName(QStringLiteral("findAnyScript"));
    anyScript_->setChecked(store_.Get(kFindAnyScript));
    row->addWidget(label);
    row->addWidget(edit_, 1);
    row->addWidget(anyScript_);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(status_);
    row->addWidget(close);
    layout->addLayout(row);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("findHits"));
    list_->setUniformItemSizes(true);
    list_->setFixedHeight(list_->fontMetrics().height() * kListRows + 6);
    list_->hide();
    layout->addWidget(list_);

    // Every key starts a new search at once; the one before is cancelled.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) { Search(text); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { Next(); });
    connect(next, &QToolButton::clicked, this, [this] { Next(); });
    connect(previous, &QToolButton::clicked, this, [this] { Previous(); });
    connect(close, &QToolButton::clicked, this, &FindBar::Close);
    connect(anyScript_, &QCheckBox::toggled, this, [this](bool on) {
        if (!shown_) {
            try {
                store_.Set(kFindAnyScript, on);
            } catch (...) {
                // A settings file that cannot be written: the choice holds for this run.
            }
        }
        Search(edit_->text());
    });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Choose(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Choose(list_->row(item)); });
    UpdateAnyScriptBox();
    hide();
}

FindBar::~FindBar()
{
    Stop();
    // preload_ joins: reading the tables takes a tenth of a second at most.
}

void FindBar::SetBook(std::string_view bookText, std::function<QString(std::size_t)> chapterTitle)
{
    Stop();
    book_ = bookText;
    chapterTitle_ = std::move(chapterTitle);
    if (isVisible() && !edit_->text().isEmpty()) Search(edit_->text());
}

void FindBar::Stop()
{
    ++generation_;  // whatever the old search still posts is dropped
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();  // it stops at the end of the block it is in
    }
    running_ = false;
    book_ = {};
    hits_.clear();
    list_->clear();
    current_ = -1;
    capped_ = false;
    searched_ = false;
    ShowStatus();
}

void FindBar::SetShownConverter(std::shared_ptr<const ScriptConverter> converter)
{
    if (converter == shown_) return;
    shown_ = std::move(converter);
    titleShown_[0] = titleShown_[1] = QString();
    UpdateAnyScriptBox();
    if (shown_) PreloadScripts();
    if (!book_.empty() && !edit_->text().isEmpty()) Search(edit_->text());
}

void FindBar::PreloadScripts()
{
    if (preload_.joinable() || !AnyScript()) return;
    preload_ = std::jthread([folder = dataFolder_] {
        try {
            ScriptForms::Shared(folder);
        } catch (...) {
            // Said by the search that needs them.
        }
    });
}

bool FindBar::AnyScript() const
{
    return scriptsMissing_.isEmpty() && (shown_ || anyScript_->isChecked());
}

void FindBar::UpdateAnyScriptBox()
{
    const QSignalBlocker blocker(anyScript_);
    if (!scriptsMissing_.isEmpty()) {
        anyScript_->setEnabled(false);
        anyScript_->setChecked(false);
        anyScript_->setToolTip(scriptsMissing_);
        return;
    }
    // While the book is shown in another script, what is typed as seen on screen must be found.
    anyScript_->setEnabled(!shown_);
    anyScript_->setChecked(shown_ || store_.Get(kFindAnyScript));
    anyScript_->setToolTip(shown_ ? QStringLiteral("书以另一种字体显示时，总是简繁通搜")
                                  : QStringLiteral("简体、繁体的写法都能找到（如“头发”找到“頭髮”）"));
}

void FindBar::ScriptsUnavailable(const QString& reason)
{
    scriptsMissing_ = reason;
    UpdateAnyScriptBox();
}

void FindBar::Open()
{
    PreloadScripts();
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void FindBar::Close()
{
    if (worker_.joinable()) {
        ++generation_;
        worker_.request_stop();
    }
    running_ = false;
    hide();
    emit Closed();
}

void FindBar::Search(const QString& query)
{
    const std::string_view book = book_;
    const auto chapterTitle = chapterTitle_;
    // Stop the old search, but keep the book.
    ++generation_;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_ = std::jthread();  // joins: the old search ends within one block
    }
    hits_.clear();
    list_->clear();
    list_->hide();
    current_ = -1;
    capped_ = false;
    running_ = false;
    searched_ = false;
    // GB18030, as the book's text: a character GBK lacks is searched for as itself.
    const std::string needle = Utf16ToGb18030(
        std::u16string_view(reinterpret_cast<const char16_t*>(query.utf16()), static_cast<std::size_t>(query.size())));
    if (needle.empty() || book.empty()) {
        ShowStatus();
        return;
    }
    running_ = true;
    searched_ = true;
    ShowStatus();
    const unsigned generation = generation_;
    QPointer<FindBar> self(this);
    const bool anyScript = AnyScript();
    const std::shared_ptr<const ScriptConverter> shown = shown_;
    worker_ =
        std::jthread([self, generation, book, needle, anyScript, shown, folder = dataFolder_](std::stop_token stop) {
            // OpenCC's tables are read once a run, here rather than on the window's thread.
            std::shared_ptr<const ScriptForms> forms;
            if (anyScript) {
                try {
                    forms = ScriptForms::Shared(folder);
                } catch (const ScriptDataError& e) {
                    const QString reason =
                        QStringLiteral("繁简转换的数据文件缺失或无法读取：%1").arg(QString::fromUtf8(e.what()));
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, reason] {
                            if (self) self->ScriptsUnavailable(reason);
                        },
                        Qt::QueuedConnection);
                }
            }
            const auto onHits = [&](std::span<const SearchHit> hits) {
                Block block;
                block.hits.assign(hits.begin(), hits.end());
                block.contexts.reserve(hits.size());
                for (const SearchHit& hit : hits) {
                    std::string context = HitContext(book, hit);
                    // Listed as the view shows it.
                    if (shown) context = Utf16ToGb18030(shown->ConvertText(GbkToUtf16(context)));
                    block.contexts.push_back(std::move(context));
                }
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, generation, block = std::move(block)]() mutable {
                        if (self) self->Receive(generation, std::move(block));
                    },
                    Qt::QueuedConnection);
            };
            const SearchOutcome outcome = SearchBook(book, needle, stop, onHits, {}, forms.get());
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, outcome] {
                    if (self) self->Done(generation, outcome);
                },
                Qt::QueuedConnection);
        });
}

void FindBar::Receive(unsigned generation, Block block)
{
    if (generation != generation_) return;
    list_->setUpdatesEnabled(false);
    for (std::size_t i = 0; i < block.hits.size(); ++i) {
        QString title = chapterTitle_ ? chapterTitle_(block.hits[i].offset) : QString();
        if (shown_ && !title.isEmpty()) {
            // Hits come in text order: a chapter's title is converted once for its hits.
            if (title != titleShown_[0]) {
                titleShown_[0] = title;
                titleShown_[1] = ToQ16(shown_->ConvertText(FromQ16(title)));
            }
            title = titleShown_[1];
        }
        const QString context = ToQ(block.contexts[i]);
        list_->addItem(title.isEmpty() ? context : title + QStringLiteral("  ") + context);
        hits_.push_back(block.hits[i]);
    }
    list_->setUpdatesEnabled(true);
    if (!hits_.empty()) list_->show();
    ShowStatus();
}

void FindBar::Done(unsigned generation, SearchOutcome outcome)
{
    if (generation != generation_) return;
    running_ = false;
    capped_ = outcome.capped;
    ShowStatus();
    emit Finished();
}

QString FindBar::Status() const
{
    return status_->text();
}

void FindBar::ShowStatus()
{
    const auto count = static_cast<qsizetype>(hits_.size());
    QString text;
    if (running_) {
        text = QStringLiteral("正在查找… %1 处").arg(count);
    } else if (capped_) {
        text = QStringLiteral("只列出前 %1 处").arg(count);
    } else if (searched_) {
        text = count == 0 ? QStringLiteral("没有找到") : QStringLiteral("共 %1 处").arg(count);
    }
    if (current_ >= 0 && count > 0) text = QStringLiteral("%1/").arg(current_ + 1) + text;
    status_->setText(text);
}

void FindBar::Choose(int index)
{
    if (index < 0 || index >= static_cast<int>(hits_.size())) return;
    current_ = index;
    list_->setCurrentRow(index);
    ShowStatus();
    emit GoTo(hits_[static_cast<std::size_t>(index)]);
}

bool FindBar::Next()
{
    const std::size_t from = origin_ ? origin_() : 0;
    if (hits_.empty()) return false;
    int index = 0;
    if (current_ >= 0) {
        index = (current_ + 1) % static_cast<int>(hits_.size());
    } else {
        const auto it = std::lower_bound(hits_.begin(), hits_.end(), from,
                                         [](const SearchHit& h, std::size_t offset) { return h.offset < offset; });
        index = it == hits_.end() ? 0 : static_cast<int>(it - hits_.begin());
    }
    Choose(index);
    return true;
}

bool FindBar::Previous()
{
    const std::size_t from = origin_ ? origin_() : 0;
    if (hits_.empty()) return false;
    const int count = static_cast<int>(hits_.size());
    int index = count - 1;
    if (current_ >= 0) {
        index = (current_ + count - 1) % count;
    } else {
        const auto it = std::lower_bound(hits_.begin(), hits_.end(), from,
                                         [](const SearchHit& h, std::size_t offset) { return h.offset < offset; });
        index = it == hits_.begin() ? count - 1 : static_cast<int>(it - hits_.begin()) - 1;
    }
    Choose(index);
    return true;
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace txt
