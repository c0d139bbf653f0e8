// The bar above the text that tells the user when 自动 lists the open book's chapters clearly
// better than the list it opened with (a table of contents, repeated headings, fewer than two
// chapters), with the counts, or 按字数分段 when no rule finds two headings, and offers 使用 (this book, each chapter
// once), 总是自动 (the setting for books without a choice) and 不再提示. Nothing changes until the user chooses. The
// check runs on a thread of its own, and only for a list with such a flaw.
#pragma once

#include <QFrame>

#include <atomic>
#include <string>
#include <thread>

#include "reader/chapter_advice.h"
#include "reader/open_book.h"
#include "reader/reader_parts.h"
#include "settings/options.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace txt {

class ChapterRulesMenu;

class RuleAdviceBar : public QFrame {
    Q_OBJECT
public:
    // The bar goes above the text view, into the text frame's layout.
    RuleAdviceBar(ReaderParts parts, ChapterRulesMenu* rules, OptionStore store = OptionStore::ForRun());
    ~RuleAdviceBar() override;

    // Checks the open book now (the opening does it by itself).
    void Check();
    // Whether a check is running.
    bool Checking() const { return checking_; }
    QString Text() const;
    QPushButton* UseButton() const { return use_; }
    QPushButton* AlwaysButton() const { return always_; }
    QPushButton* NeverButton() const { return never_; }

signals:
    // A check ended (offered or not).
    void Checked(bool offered);

private:
    void Offer(unsigned generation, RuleAdvice advice);
    void Use();
    void AlwaysAuto();
    void NeverAgain();
    void StopCheck();

    ReaderParts parts_;
    ChapterRulesMenu* rules_;
    OptionStore store_;
    OpenBook::Subscription listener_;
    QLabel* label_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* always_ = nullptr;
    QPushButton* never_ = nullptr;
    QToolButton* close_ = nullptr;
    std::jthread worker_;
    std::atomic<unsigned> generation_{0};
    bool checking_ = false;
    bool pieces_ = false;  // the bar offers 按字数分段
};

}  // namespace txt
