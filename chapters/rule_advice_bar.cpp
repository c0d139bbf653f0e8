#include "chapters/rule_advice_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "reader/chapter_rules_menu.h"
#include "settings/option_table.h"

namespace txt {

RuleAdviceBar::RuleAdviceBar(ReaderParts parts, ChapterRulesMenu* rules, OptionStore store)
    : QFrame(parts.textFrame), parts_(parts), rules_(rules), store_(std::move(store))
{
    setObjectName(QStringLiteral("ruleAdviceBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(255, 248, 214));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 2, 2);
    label_ = new QLabel(this);
    use_ = new QPushButton(QStringLiteral("使用"), this);
    always_ = new QPushButton(QStringLiteral("总是自动"), this);
    never_ = new QPushButton(QStringLiteral("不再提示"), this);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("✕"));
    close_->setAutoRaise(true);
    close_->setToolTip(QStringLiteral("关闭"));
    use_->setToolTip(QStringLiteral("这本书用自动规则，每章只列一次"));
    always_->setToolTip(QStringLiteral("没有自选规则的书都用自动规则，每章只列一次"));
    row->addWidget(label_, 1);
    row->addWidget(use_);
    row->addWidget(always_);
    row->addWidget(never_);
    row->addWidget(close_);
    hide();
    if (auto* layout = qobject_cast<QVBoxLayout*>(parts_.textFrame->layout())) layout->insertWidget(0, this);
    connect(use_, &QPushButton::clicked, this, &RuleAdviceBar::Use);
    connect(always_, &QPushButton::clicked, this, &RuleAdviceBar::AlwaysAuto);
    connect(never_, &QPushButton::clicked, this, &RuleAdviceBar::NeverAgain);
    connect(close_, &QToolButton::clicked, this, &QWidget::hide);
    listener_ = parts_.book.Listen([this](BookChange change) {
        if (change == BookChange::Loading) {
            StopCheck();
            hide();
        } else if (change == BookChange::Opened) {
            Check();
        }
    });
}

RuleAdviceBar::~RuleAdviceBar()
{
    StopCheck();
}

void RuleAdviceBar::StopCheck()
{
    ++generation_;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    checking_ = false;
}

QString RuleAdviceBar::Text() const
{
    return label_->text();
}

void RuleAdviceBar::Check()
{
    StopCheck();
    hide();
    const OpenBook& book = parts_.book;
    // Only a book opened with 默认's list and no rule of its own, while the user wants the advice.
    if (!book.IsOpen() || !store_.Get(kRuleAdviceOption) || !store_.Raw(book.BookName(), kBookRuleOption.key).empty() ||
        book.Chapters().rule != kDefaultRuleId) {
        emit Checked(false);
        return;
    }
    // The flaws are found from the entries alone: a good list costs nothing more.
    if (!FlawsOf(book.BookText(), book.Chapters()).Serious()) {
        emit Checked(false);
        return;
    }
    const unsigned generation = ++generation_;
    checking_ = true;
    // The thread reads copies: the book may be replaced meanwhile.
    auto text = std::make_shared<const std::string>(book.BookText());
    auto list = std::make_shared<const ChapterList>(book.Chapters());
    worker_ = std::jthread([this, text, list, generation](std::stop_token stop) {
        RuleAdvice advice = AdviseRule(*text, *list, true, [&stop] { return !stop.stop_requested(); });
        if (stop.stop_requested()) return;
        QMetaObject::invokeMethod(
            this, [this, generation, advice] { Offer(generation, advice); }, Qt::QueuedConnection);
    });
}

void RuleAdviceBar::Offer(unsigned generation, RuleAdvice advice)
{
    if (generation != generation_) return;
    if (worker_.joinable()) worker_.join();
    checking_ = false;
    pieces_ = advice.offerPieces;
    const bool offered = advice.offerAuto || advice.offerPieces;
    if (offered) {
        label_->setText(QString::fromStdString(AdviceText(advice)));
        always_->setVisible(!pieces_);
        show();
    }
    emit Checked(offered);
}

void RuleAdviceBar::Use()
{
    hide();
    const txt::Text name = parts_.book.BookName();
    RuleChoice choice;
    if (pieces_) {
        choice.id = std::string(kPiecesRuleId);
        rules_->Choose(choice);
        return;
    }
    store_.Set(InSection(kBookDedupOption, name), true);
    choice.id = std::string(kAutoRuleId);
    if (!rules_->Choose(choice)) store_.Set(InSection(kBookDedupOption, name), false);
}

void RuleAdviceBar::AlwaysAuto()
{
    hide();
    for (std::size_t i = 0; i < kGlobalRuleChoices.size(); ++i)
        if (kGlobalRuleChoices[i] == kAutoRuleId) store_.Set(kDefaultRuleOption, i);
    store_.Set(kDeduplicateOption, true);
    rules_->Reapply();
}

void RuleAdviceBar::NeverAgain()
{
    hide();
    store_.Set(kRuleAdviceOption, false);
}

}  // namespace txt
