// The main window's part in its own keys: the bound global keys registered at start-up and
// turned into chapter steps and the boss key, 摸鱼模式, and the list of keys.
#include <QAction>
#include <QMessageBox>
#include <QTimer>

#include <QScrollBar>

#include "app/tform1.h"
#include "platform/media_device.h"
#include "platform/tray_host.h"
#include "settings/settings_dialog.h"
#include "shell/boss_key.h"
#include "shell/discreet_mode.h"
#include "shell/reader_keys.h"

namespace txt {

void TForm1::SuspendForBossKey()
{
    // The view stays where it is: the same text at the top, the caret where it was.
    bossView_ = {redt1_->TopPosition(), redt1_->textCursor()};
    activities_.Suspend();
}

void TForm1::ResumeAfterBossKey()
{
    if (bossView_) {
        const auto [top, cursor] = *bossView_;
        bossView_.reset();
        if (redt1_->textCursor().position() != cursor.position() || redt1_->textCursor().anchor() != cursor.anchor())
            redt1_->setTextCursor(cursor);
        if (redt1_->TopPosition() != top) redt1_->verticalScrollBar()->setValue(top);
    }
    activities_.Resume();
}

void TForm1::StartReaderKeys()
{
    bossKey_ = new BossKey(this, BossKeyHooks{[this] { return trayIcon_ && trayIcon_->IsAdded(); },
                                             [this](bool shown) {
                                                 if (shown)
                                                     AddTrayIcon();
                                                 else
                                                     RemoveTrayIcon();
                                             },
                                             [this] { SuspendForBossKey(); }, [this] { ResumeAfterBossKey(); }});
    const std::array<int, kKeyActionCount> ids{0, hotKeyAtom_, AddGlobalAtom("BossKey")};
    readerKeys_ = new ReaderKeys(
        GlobalHotKeys::Create(this), ids,
        [this](KeyAction action, int id) {
            // A rebound key sends the message of the key it stands for, so the chapter steps
            // exactly as Ctrl+Left and Ctrl+Right step it.
            switch (action) {
                case KeyAction::PreviousChapter:
                    HandleHotKey(static_cast<unsigned>(id), HotKeyParam(kModControl, kVkLeft));
                    break;
                case KeyAction::NextChapter:
                    HandleHotKey(static_cast<unsigned>(id), HotKeyParam(kModControl, kVkRight));
                    break;
                case KeyAction::BossKey:
                    bossKey_->Toggle();
                    break;
            }
        },
        this);
    readerKeys_->SetWindowKeys([this] { return WindowKeysOf(this); });
    readerKeys_->Register(ReadKeyBindings(OptionStore::ForRun(), readerKeys_->WindowKeys()));
    // Said once the window and its tray icon are there.
    if (!readerKeys_->Problems().isEmpty()) QTimer::singleShot(0, this, [this] { SayKeyProblems(); });
}

void TForm1::SayKeyProblems()
{
    const QString problems = readerKeys_->Problems();
    if (problems.isEmpty()) return;
    // A window of its own, not modal: seen at once, and the reader goes on meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("全局按键无法注册"),
                                QStringLiteral("以下全局按键没有注册：\n") + problems +
                                    QStringLiteral("\n\n可在 帮助 → 快捷键 中另选组合键。"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("keyProblems"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void TForm1::Discreet1Click()
{
    discreetMode_->Toggle();
}

void TForm1::Discreet2Click()
{
    if (!isVisible()) ShowFromTray();
    Item("Discreet1")->trigger();
}

void TForm1::Keys1Click()
{
    SettingsDialog dialog(SettingsPages(), this);
    dialog.ShowPage(QStringLiteral("按键"));
    dialog.resize(dialog.sizeHint().expandedTo(QSize(720, 600)));  // room for the list of keys
    dialog.exec();
}

}  // namespace txt
