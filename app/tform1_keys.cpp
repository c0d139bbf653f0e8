// The main window's part in its own keys: the bound global keys registered at start-up and
// turned into chapter steps and the boss key, 摸鱼模式, and the list of keys.
#include <QAction>
#include <QMessageBox>
#include <QTimer>

#include "app/tform1.h"
#include "platform/media_device.h"
#include "platform/tray_host.h"
#include "settings/settings_dialog.h"
#include "shell/boss_key.h"
#include "shell/discreet_mode.h"
#include "shell/reader_keys.h"

namespace txt {

void TForm1::StartReaderKeys()
{
    bossKey = new BossKey(this, BossKeyHooks{[this] { return trayIcon && trayIcon->IsAdded(); },
                                             [this](bool shown) {
                                                 if (shown)
                                                     AddTrayIcon();
                                                 else
                                                     RemoveTrayIcon();
                                             },
                                             [this] { return mp1; }});
    const std::array<int, kKeyActionCount> ids{0, HotKeyAtom, AddGlobalAtom("BossKey")};
    readerKeys = new ReaderKeys(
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
                    bossKey->Toggle();
                    break;
            }
        },
        this);
    readerKeys->Register(ReadKeyBindings(OptionStore::ForRun()));
    // Said once the window and its tray icon are there.
    if (!readerKeys->Problems().isEmpty()) QTimer::singleShot(0, this, [this] { SayKeyProblems(); });
}

void TForm1::SayKeyProblems()
{
    const QString problems = readerKeys->Problems();
    if (problems.isEmpty()) return;
    // A window of its own, not modal: seen at once, and the reader goes on meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("全局按键无法注册"),
                                QStringLiteral("以下全局按键无法注册，按下它们不会到达阅读器：\n") + problems +
                                    QStringLiteral("\n\n可在 帮助 → 快捷键 中另选组合键。"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("keyProblems"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void TForm1::Discreet1Click()
{
    discreetMode->Toggle();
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
