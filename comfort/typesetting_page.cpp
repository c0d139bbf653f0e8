#include "comfort/typesetting_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

#include "comfort/page_turner.h"
#include "comfort/reading_comfort.h"
#include "comfort/reading_options.h"

namespace txt {

namespace {
QSpinBox* SpinFor(QWidget* parent, const IntOption& option, const QString& suffix, const char* name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(option.min, option.max);
    box->setSuffix(suffix);
    return box;
}
}  // namespace

TypesettingPage::TypesettingPage(QWidget* parent, ReadingComfort* comfort) : SettingsPage(parent), comfort_(comfort)
{
    setObjectName(QStringLiteral("TypesettingPage"));
    lineSpacing_ = SpinFor(this, kLineSpacing, QStringLiteral(" %"), "lineSpacing");
    lineSpacing_->setSingleStep(10);
    paragraphSpacing_ = SpinFor(this, kParagraphSpacing, QStringLiteral(" 像素"), "paragraphSpacing");
    leftMargin_ = SpinFor(this, kLeftMargin, QStringLiteral(" 像素"), "leftMargin");
    rightMargin_ = SpinFor(this, kRightMargin, QStringLiteral(" 像素"), "rightMargin");
    maxWidth_ = SpinFor(this, kMaxTextWidth, QStringLiteral(" 像素"), "maxWidth");
    maxWidth_->setSpecialValueText(QStringLiteral("不限"));
    maxWidth_->setSingleStep(20);
    indent_ = new QCheckBox(QStringLiteral("段首统一缩进两字"), this);
    indent_->setObjectName(QStringLiteral("indent"));
    hideBlank_ = new QCheckBox(QStringLiteral("隐藏段落之间的空行"), this);
    hideBlank_->setObjectName(QStringLiteral("hideBlankLines"));
    continuous_ = new QCheckBox(QStringLiteral("连续阅读：翻过章末进入下一章"), this);
    continuous_->setObjectName(QStringLiteral("continuous"));
    speed_ = SpinFor(this, kAutoScrollSpeed, QStringLiteral(" 像素/秒"), "autoScrollSpeed");
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("autoReadingMode"));
    mode_->addItems({QStringLiteral("自动滚屏"), QStringLiteral("自动翻页")});
    mode_->setToolTip(QStringLiteral("F9 开始的方式：文字平滑上移，或每隔几秒翻一页"));
    seconds_ = SpinFor(this, kPageTurnSeconds, QStringLiteral(" 秒"), "pageTurnSeconds");

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("行距："), lineSpacing_);
    form->addRow(QStringLiteral("段间距："), paragraphSpacing_);
    form->addRow(QStringLiteral("左边距："), leftMargin_);
    form->addRow(QStringLiteral("右边距："), rightMargin_);
    form->addRow(QStringLiteral("最大行宽："), maxWidth_);
    form->addRow(indent_);
    form->addRow(hideBlank_);
    form->addRow(continuous_);
    form->addRow(QStringLiteral("F9 自动阅读："), mode_);
    form->addRow(QStringLiteral("自动滚屏速度："), speed_);
    form->addRow(QStringLiteral("自动翻页间隔："), seconds_);

    for (QSpinBox* box : {lineSpacing_, paragraphSpacing_, leftMargin_, rightMargin_, maxWidth_, speed_, seconds_})
        connect(box, &QSpinBox::valueChanged, this, &SettingsPage::Changed);
    for (QCheckBox* box : {indent_, hideBlank_, continuous_})
        connect(box, &QCheckBox::toggled, this, &SettingsPage::Changed);
    connect(mode_, &QComboBox::currentIndexChanged, this, &SettingsPage::Changed);
}

Typesetting TypesettingPage::Values() const
{
    Typesetting t;
    t.lineSpacingPercent = lineSpacing_->value();
    t.paragraphSpacing = paragraphSpacing_->value();
    t.leftMargin = leftMargin_->value();
    t.rightMargin = rightMargin_->value();
    t.maxWidth = maxWidth_->value();
    t.uniformIndent = indent_->isChecked();
    t.hideBlankLines = hideBlank_->isChecked();
    return t;
}

void TypesettingPage::Load()
{
    const OptionStore store = OptionStore::ForRun();
    const Typesetting t = ReadTypesetting(store);
    const QSignalBlocker blockers[] = {
        QSignalBlocker(lineSpacing_), QSignalBlocker(paragraphSpacing_), QSignalBlocker(leftMargin_),
        QSignalBlocker(rightMargin_), QSignalBlocker(maxWidth_),         QSignalBlocker(indent_),
        QSignalBlocker(hideBlank_),   QSignalBlocker(continuous_),       QSignalBlocker(speed_),
        QSignalBlocker(mode_),        QSignalBlocker(seconds_)};
    lineSpacing_->setValue(t.lineSpacingPercent);
    paragraphSpacing_->setValue(t.paragraphSpacing);
    leftMargin_->setValue(t.leftMargin);
    rightMargin_->setValue(t.rightMargin);
    maxWidth_->setValue(t.maxWidth);
    indent_->setChecked(t.uniformIndent);
    hideBlank_->setChecked(t.hideBlankLines);
    continuous_->setChecked(store.Get(kContinuousReading));
    speed_->setValue(store.Get(kAutoScrollSpeed));
    mode_->setCurrentIndex(static_cast<int>(store.Get(kAutoReadingMode)));
    seconds_->setValue(store.Get(kPageTurnSeconds));
}

void TypesettingPage::Save()
{
    const OptionStore store = OptionStore::ForRun();
    Preview();
    WriteTypesetting(store, Values());
    store.Set(kContinuousReading, continuous_->isChecked());
    store.Set(kAutoScrollSpeed, speed_->value());
    store.Set(kAutoReadingMode, static_cast<std::size_t>(mode_->currentIndex()));
    store.Set(kPageTurnSeconds, seconds_->value());
}

void TypesettingPage::Preview()
{
    comfort_->ApplyTypesetting(Values());
    comfort_->SetContinuous(continuous_->isChecked());
    comfort_->SetAutoScrollSpeed(speed_->value());
    comfort_->SetByPages(mode_->currentIndex() == 1);
    comfort_->Pages().SetSeconds(seconds_->value());
}

void TypesettingPage::Revert()
{
    const OptionStore store = OptionStore::ForRun();
    comfort_->ApplyTypesetting(ReadTypesetting(store));
    comfort_->SetContinuous(store.Get(kContinuousReading));
    comfort_->SetAutoScrollSpeed(store.Get(kAutoScrollSpeed));
    comfort_->SetByPages(store.Get(kAutoReadingMode) == 1);
    comfort_->Pages().SetSeconds(store.Get(kPageTurnSeconds));
}

}  // namespace txt
