#include "shell/sleep_timer.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "platform/menu_registry.h"
#include "shell/read_aloud.h"

namespace txt {

namespace {
struct Item {
    SleepTimer::Choice choice;
    const char* caption;
    int minutes;
};
const Item kItems[] = {
    {SleepTimer::Choice::Off, "不定时", 0},           {SleepTimer::Choice::Minutes15, "15 分钟后", 15},
    {SleepTimer::Choice::Minutes30, "30 分钟后", 30}, {SleepTimer::Choice::Minutes60, "60 分钟后", 60},
    {SleepTimer::Choice::ChapterEnd, "读完本章", 0},
};
}  // namespace

SleepTimer::SleepTimer(ReaderParts parts, ReadAloud* reader) : QObject(reader), parts_(parts), reader_(reader)
{
    setObjectName(QStringLiteral("sleepTimer"));
    countdown_.setSingleShot(true);
    connect(&countdown_, &QTimer::timeout, this, &SleepTimer::BeginFade);
    fade_.setInterval(kFadeMs / kFadeSteps);
    connect(&fade_, &QTimer::timeout, this, &SleepTimer::FadeStep);
    connect(reader, &ReadAloud::ChapterEndReached, this, [this] {
        if (choice_ == Choice::ChapterEnd) Finish();
    });
    for (const char* where : {"V1", "PopupMenu1"}) {
        auto* menu = new QMenu(QStringLiteral("定时停止(&Z)"), parts_.window);
        const bool tray = QByteArray(where) == "PopupMenu1";
        menu->menuAction()->setObjectName(tray ? QStringLiteral("SleepTimer2") : QStringLiteral("SleepTimer1"));
        menu->setObjectName(menu->menuAction()->objectName());
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const Item& item : kItems) {
            QAction* action = menu->addAction(QString::fromUtf8(item.caption));
            action->setCheckable(true);
            action->setChecked(item.choice == Choice::Off);
            action->setData(static_cast<int>(item.choice));
            group->addAction(action);
            const Choice choice = item.choice;
            connect(action, &QAction::triggered, this, [this, choice] { Choose(choice); });
        }
        parts_.menus.AddSubmenu(where, menu);
        menus_ << menu;
        groups_ << group;
    }
}

void SleepTimer::Choose(Choice choice)
{
    fade_.stop();
    countdown_.stop();
    if (reader_) reader_->SetVolumeScale(1);
    if (reader_) reader_->SetStopAtChapterEnd(choice == Choice::ChapterEnd);
    choice_ = choice;
    for (const Item& item : kItems)
        if (item.choice == choice && item.minutes > 0) countdown_.start(item.minutes * 60 * 1000);
    Show();
    switch (choice) {
        case Choice::Off:
            parts_.commands.Say(QStringLiteral("定时停止已取消"));
            break;
        case Choice::ChapterEnd:
            parts_.commands.Say(QStringLiteral("读完本章后停止朗读"));
            break;
        default:
            parts_.commands.Say(QStringLiteral("%1 分钟后停止朗读和音乐").arg(countdown_.interval() / 60000));
            break;
    }
}

void SleepTimer::StartCountdown(int ms)
{
    Choose(Choice::Minutes15);
    countdown_.start(std::max(ms, 0));
}

void SleepTimer::Show()
{
    for (QActionGroup* group : groups_)
        for (QAction* action : group->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(choice_));
}

void SleepTimer::BeginFade()
{
    // Not reading: nothing to fade, the music and the place are seen to at once.
    if (!reader_ || reader_->state() != ReadAloud::State::Speaking) {
        Finish();
        return;
    }
    fadeStep_ = 0;
    fade_.start();
}

void SleepTimer::FadeStep()
{
    ++fadeStep_;
    // Quieter step by step, each sentence at the volume of its start.
    if (reader_) reader_->SetVolumeScale(1.0 - static_cast<double>(fadeStep_) / kFadeSteps);
    if (fadeStep_ >= kFadeSteps) Finish();
}

void SleepTimer::Finish()
{
    fade_.stop();
    countdown_.stop();
    if (reader_) {
        reader_->SetStopAtChapterEnd(false);
        reader_->Stop();
        reader_->SetVolumeScale(1);
    }
    // Reading may have let the music it paused play on: it stops too.
    if (parts_.music.MusicPlaying()) parts_.music.PauseMusic();
    parts_.commands.StorePlace();
    choice_ = Choice::Off;
    Show();
    parts_.commands.Say(QStringLiteral("定时停止：朗读和音乐已停止，阅读位置已保存"));
    emit Stopped();
}

}  // namespace txt
