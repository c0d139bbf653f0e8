// The reader's own keys in the main window: the keys page records, binds and refuses; the boss
// key hides everything and brings it back as it was; 摸鱼模式 and back. With a test X server
// (TXT_TEST_DISPLAY) the keys are really grabbed there; offscreen, what needs grabs is skipped.
#include <QAction>
#include <QAudioDevice>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMediaDevices>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/media_device.h"
#include "platform/tray_host.h"
#include "settings/profile_file.h"
#include "settings/settings_dialog.h"
#include "shell/boss_key.h"
#include "shell/discreet_mode.h"
#include "shell/keys_page.h"
#include "shell/reader_keys.h"
#include "widget_fixture.h"

// Last: Xlib's macros (Status among them) would rename what the reader's headers declare.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

using namespace txt;
using namespace txt::test;

namespace {
bool OnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Red pixels in a widget as drawn: the page's warnings are written in red.
bool DrawsRed(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 120 && c.green() < 80 && c.blue() < 80) return true;
        }
    }
    return false;
}
// Whether the window draws its highlight colour anywhere (the edge of 摸鱼模式).
bool DrawsHighlight(QWidget* window)
{
    const QColor highlight = window->palette().color(QPalette::Highlight);
    const QImage image = window->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == highlight) return true;
    return false;
}
}  // namespace

class ReaderKeysTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;

    void Record(KeysPage* page, KeyAction action, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        KeyRecorder* recorder = page->Recorder(action);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->Recording());
        QTest::keyClick(recorder, key, modifiers);
        QVERIFY(!recorder->Recording());
    }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
    }
    void cleanup()
    {
        dialogs.reset();
        folder.reset();
    }

    void pageRecordsBindsAndRefuses()
    {
        if (!OnX11()) QSKIP("needs an X server (TXT_TEST_DISPLAY)");
        TForm1 form;
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = static_cast<KeysPage*>(dialog.PageTitled(QStringLiteral("按键")));
        QVERIFY(page);
        dialog.ShowPage(QStringLiteral("按键"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(page->Recorder(KeyAction::BossKey)->text(), QStringLiteral("Ctrl+Alt+B"));
        QCOMPARE(form.readerKeys()->Status(KeyAction::BossKey), HotKeyStatus::Registered);

        // Pressed and bound at once.
        Record(page, KeyAction::NextChapter, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(page->Recorder(KeyAction::NextChapter)->text(), QStringLiteral("Alt+PageDown"));
        QCOMPARE(form.readerKeys()->Bindings()[KeyAction::NextChapter], *ParseKeyCombination("Alt+PageDown"));
        QCOMPARE(form.readerKeys()->Status(KeyAction::NextChapter), HotKeyStatus::Registered);
        QVERIFY(page->StatusLabel(KeyAction::NextChapter)->text().isEmpty());

        // Two actions on one combination: refused, said, the old binding kept.
        Record(page, KeyAction::PreviousChapter, Qt::Key_PageDown, Qt::AltModifier);
        QVERIFY(page->StatusLabel(KeyAction::PreviousChapter)->text().contains(QStringLiteral("已用于“下一章”")));
        QCOMPARE(page->Recorder(KeyAction::PreviousChapter)->text(), QStringLiteral("Ctrl+Left"));

        // A combination another X client holds: said at once, and the old binding stays held.
        Display* other = XOpenDisplay(qgetenv("DISPLAY").constData());
        QVERIFY(other);
        const KeyCode f7 = XKeysymToKeycode(other, XK_F7);
        for (unsigned lock : {0u, unsigned(Mod2Mask), unsigned(LockMask), unsigned(Mod2Mask | LockMask)})
            XGrabKey(other, f7, ControlMask | ShiftMask | lock, DefaultRootWindow(other), True, GrabModeAsync,
                     GrabModeAsync);
        XSync(other, False);
        Record(page, KeyAction::BossKey, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
        QLabel* status = page->StatusLabel(KeyAction::BossKey);
        QVERIFY2(status->text().contains(QStringLiteral("已被其他程序占用")), qPrintable(status->text()));
        QVERIFY(status->text().contains(QStringLiteral("仍使用 Ctrl+Alt+B")));
        QVERIFY(DrawsRed(status));
        QCOMPARE(form.readerKeys()->Bindings()[KeyAction::BossKey], DefaultCombination(KeyAction::BossKey));
        QCOMPARE(form.readerKeys()->Status(KeyAction::BossKey), HotKeyStatus::Registered);
        XCloseDisplay(other);
        const QByteArray shots = qgetenv("TXT_SHOTS");
        if (!shots.isEmpty()) dialog.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/keys-page.png"));

        // The list of every key shows the bindings as they are now.
        const auto* list = page->findChild<QTableWidget*>(QStringLiteral("keyList"));
        QStringList keys;
        for (int row = 0; row < list->rowCount(); ++row) keys << list->item(row, 0)->text();
        for (const char* key : {"Alt+PageDown", "Ctrl+Left", "Ctrl+Alt+B", "F12", "Ctrl+O", "Alt+Down"})
            QVERIFY2(keys.contains(QLatin1String(key)), key);

        // OK keeps what was bound.
        dialog.accept();
        const std::string config = ReadProfileContent(folder->File(QStringLiteral("Config.ini")).toStdString());
        QVERIFY2(config.find("NextChapter=Alt+PageDown") != std::string::npos, config.c_str());
    }

    void pageRefusesKeysThatWouldBeTakenFromOtherPrograms()
    {
        TForm1 form;
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = static_cast<KeysPage*>(dialog.PageTitled(QStringLiteral("按键")));
        dialog.ShowPage(QStringLiteral("按键"));
        dialog.resize(720, 600);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLabel* status = page->StatusLabel(KeyAction::NextChapter);
        struct Refused {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* said;
        };
        const Refused refused[] = {
            {Qt::Key_Space, Qt::NoModifier, "Space 不能用作全局按键：全局按键会从所有程序夺走这个键"},
            {Qt::Key_A, Qt::ShiftModifier, "Shift+A 不能用作全局按键"},
            {Qt::Key_F12, Qt::NoModifier, "须带 Ctrl、Alt 或 Win"},
            {Qt::Key_H, Qt::AltModifier, "阅读器窗口中“帮助菜单”已使用这个键"},
            {Qt::Key_O, Qt::ControlModifier, "“打开”已使用这个键"},
        };
        for (const Refused& r : refused) {
            Record(page, KeyAction::NextChapter, r.key, r.modifiers);
            QVERIFY2(status->text().contains(QString::fromUtf8(r.said)), qPrintable(status->text()));
            QVERIFY(status->text().contains(QStringLiteral("仍使用 Ctrl+Right")));
            QCOMPARE(form.readerKeys()->Bindings()[KeyAction::NextChapter], DefaultCombination(KeyAction::NextChapter));
        }
        Record(page, KeyAction::NextChapter, Qt::Key_Space, Qt::NoModifier);
        QVERIFY(DrawsRed(status));
        const QByteArray shots = qgetenv("TXT_SHOTS");
        if (!shots.isEmpty())
            dialog.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/keys-page-bare-key.png"));

        // Ctrl+Shift+2 comes as "@" with Shift: bound as the key 2 with Shift.
        if (OnX11()) {
            Record(page, KeyAction::NextChapter, Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(page->Recorder(KeyAction::NextChapter)->text(), QStringLiteral("Ctrl+Shift+2"));
            QCOMPARE(form.readerKeys()->Status(KeyAction::NextChapter), HotKeyStatus::Registered);
        }
    }

    void enterAndEscWhileRecordingAnswerTheDialog()
    {
        TForm1 form;
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SettingsDialog dialog(form.SettingsPages(), &form);
            auto* page = static_cast<KeysPage*>(dialog.PageTitled(QStringLiteral("按键")));
            dialog.ShowPage(QStringLiteral("按键"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            KeyRecorder* recorder = page->Recorder(KeyAction::BossKey);
            QTest::mouseClick(recorder, Qt::LeftButton);
            QVERIFY(recorder->Recording());
            QTest::keyClick(recorder, key);
            QVERIFY(!recorder->Recording());
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), key == Qt::Key_Escape ? int(QDialog::Rejected) : int(QDialog::Accepted));
            QCOMPARE(recorder->text(), QStringLiteral("Ctrl+Alt+B"));
        }
        // Enter on the button after a recording is 确定, not another recording.
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = static_cast<KeysPage*>(dialog.PageTitled(QStringLiteral("按键")));
        dialog.ShowPage(QStringLiteral("按键"));
        dialog.show();
        KeyRecorder* recorder = page->Recorder(KeyAction::BossKey);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::keyClick(recorder, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!recorder->Recording());
        recorder->setFocus();
        QTest::keyClick(recorder, Qt::Key_Return);
        QVERIFY(!recorder->Recording());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void handWrittenBindingsThatBreakTheRulesAreNotRegisteredAndSaid()
    {
        WriteFile(folder->File(QStringLiteral("Config.ini")),
                  "[keys]\r\nPreviousChapter=Alt+H\r\nNextChapter=Space\r\nBossKey=Ctrl+Alt+B\r\n");
        TForm1 form;
        QCOMPARE(form.readerKeys()->Bindings().combinations, KeyBindings::Defaults().combinations);
        const QString problems = form.readerKeys()->Problems();
        QVERIFY2(problems.contains(QStringLiteral("NextChapter=Space 未注册")), qPrintable(problems));
        QVERIFY2(problems.contains(QStringLiteral("PreviousChapter=Alt+H 未注册：阅读器窗口中“帮助菜单”已使用这个键")),
                 qPrintable(problems));
        QVERIFY(!problems.contains(QStringLiteral("BossKey")));
        // The start-up notice says it.
        QMessageBox* notice = nullptr;
        QTRY_VERIFY((notice = form.findChild<QMessageBox*>(QStringLiteral("keyProblems"))) != nullptr);
        QVERIFY(notice->text().contains(QStringLiteral("NextChapter=Space")));
        // So does the keys page, and the file keeps what was written until something is bound.
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = static_cast<KeysPage*>(dialog.PageTitled(QStringLiteral("按键")));
        QVERIFY(page->StatusLabel(KeyAction::NextChapter)->text().contains(QStringLiteral("须带 Ctrl、Alt 或 Win")));
        QCOMPARE(page->Recorder(KeyAction::NextChapter)->text(), QStringLiteral("Ctrl+Right"));
    }

    void cancelTakesBackWhatWasBound()
    {
        if (!OnX11()) QSKIP("needs an X server (TXT_TEST_DISPLAY)");
        TForm1 form;
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = static_cast<KeysPage*>(dialog.PageTitled(QStringLiteral("按键")));
        dialog.show();
        Record(page, KeyAction::PreviousChapter, Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(form.readerKeys()->Bindings()[KeyAction::PreviousChapter], *ParseKeyCombination("Alt+PageUp"));
        dialog.reject();
        QCOMPARE(form.readerKeys()->Bindings()[KeyAction::PreviousChapter],
                 DefaultCombination(KeyAction::PreviousChapter));
        QCOMPARE(form.readerKeys()->Status(KeyAction::PreviousChapter), HotKeyStatus::Registered);
        QVERIFY(!QFile::exists(folder->File(QStringLiteral("Config.ini"))));
    }

    void badNameInConfigGivesTheDefaultAndIsSaid()
    {
        WriteFile(folder->File(QStringLiteral("Config.ini")), "[keys]\r\nNextChapter=Ctrl+Nowhere\r\n");
        TForm1 form;
        QCOMPARE(form.readerKeys()->Bindings()[KeyAction::NextChapter], DefaultCombination(KeyAction::NextChapter));
        SettingsDialog dialog(form.SettingsPages(), &form);
        auto* page = static_cast<KeysPage*>(dialog.PageTitled(QStringLiteral("按键")));
        QCOMPARE(page->Recorder(KeyAction::NextChapter)->text(), QStringLiteral("Ctrl+Right"));
        QVERIFY2(page->StatusLabel(KeyAction::NextChapter)->text().contains(QStringLiteral("无效")),
                 qPrintable(page->StatusLabel(KeyAction::NextChapter)->text()));
        QVERIFY(page->StatusLabel(KeyAction::PreviousChapter)->text().isEmpty() || !OnX11());
    }

    void bossKeyBringsEverythingBackAsItWas_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("normal window") << false;
        QTest::newRow("full screen") << true;
    }

    void bossKeyBringsEverythingBackAsItWas()
    {
        QFETCH(bool, fullScreen);
        TForm1 form;
        TForm3 form3(&form);
        form.SetDownloadWindow(&form3);
        dialogs->script.files.push_back(CorpusBook("sanguo-gbk.txt"));
        form.Open1Click();
        form.cbb1()->setCurrentIndex(3);
        form.cbb1Select(3);
        form.setGeometry(130, 120, 700, 560);
        if (fullScreen)
            form.showFullScreen();
        else
            form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.D2Click();
        QVERIFY(QTest::qWaitForWindowExposed(&form3));
        auto cursor = form.redt1()->textCursor();
        cursor.setPosition(40);
        form.redt1()->setTextCursor(cursor);
        form.redt1()->verticalScrollBar()->setValue(form.redt1()->verticalScrollBar()->maximum() / 2);
        const int scroll = form.redt1()->verticalScrollBar()->value();
        const QRect placed = form.geometry();
        const Text shown = form.ViewText();
        const bool trayShown = form.trayIcon()->IsAdded();

        form.bossKey()->Toggle();
        QVERIFY(!form.isVisible());
        QVERIFY(!form3.isVisible());
        QVERIFY(!form.trayIcon()->IsAdded());

        form.bossKey()->Toggle();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form3.isVisible());
        QCOMPARE(form.trayIcon()->IsAdded(), trayShown);
        QCOMPARE(bool(form.windowState() & Qt::WindowFullScreen), fullScreen);
        QTRY_COMPARE(form.geometry(), placed);
        QCOMPARE(form.cbb1()->currentIndex(), 3);
        QVERIFY(form.ViewText() == shown);
        QCOMPARE(form.redt1()->textCursor().position(), 40);
        QCOMPARE(form.redt1()->verticalScrollBar()->value(), scroll);
    }

    void bossKeyLeavesAWindowHiddenInTheTrayHidden()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.hide();  // as in the tray
        form.bossKey()->Toggle();
        form.bossKey()->Toggle();
        QTest::qWait(50);
        QVERIFY(!form.isVisible());
    }

    void bossKeyPausesTheMusicAndResumesIt()
    {
        if (QMediaDevices::audioOutputs().isEmpty()) QSKIP("no sound server (tools/test-all.sh starts one)");
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg makes the track");
        const QString track = folder->File(QStringLiteral("tone.mp3"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=20"),
                      QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), track});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        TForm1 form;
        dialogs->script.files.push_back(track);
        form.O1Click();
        QVERIFY(form.mp1());
        QTRY_VERIFY_WITH_TIMEOUT(form.mp1()->Position() > 500, 10000);

        form.bossKey()->Toggle();
        QVERIFY(!form.mp1()->IsPlaying());
        const qint64 paused = form.mp1()->Position();
        QTest::qWait(700);
        QVERIFY(form.mp1()->Position() - paused < 200);  // it does not go on meanwhile

        form.bossKey()->Toggle();
        QTRY_VERIFY(form.mp1()->IsPlaying());
        // Resumed where it was, not started again.
        QVERIFY(form.mp1()->Position() >= paused);
        QTRY_VERIFY_WITH_TIMEOUT(form.mp1()->Position() > paused + 300, 10000);
    }

    void helpMenuOpensTheKeysPage()
    {
        TForm1 form;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            const auto* list = dialog->findChild<QListWidget*>(QStringLiteral("pages"));
            shown = list->currentItem()->text();
            dialog->reject();
        });
        form.Item("Keys1")->trigger();
        QCOMPARE(shown, QStringLiteral("按键"));
    }

    void discreetModeShowsTheTextAloneAndComesBackAfterARestart()
    {
        const QRect small(200, 210, 420, 300);
        {
            TForm1 form;
            form.setGeometry(150, 140, 640, 480);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.OpenChosenBook(WriteFile(folder->File(QStringLiteral("秘密.txt")),
                                          Gbk("第一章 起\n起的正文。\n第二章 承\n承的正文。\n")));
            form.Item("Discreet1")->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(!form.grp1()->isVisible());
            QVERIFY(!form.stat1()->isVisible());
            QVERIFY2(!form.windowTitle().contains(QStringLiteral("秘密")) &&
                         !form.windowTitle().contains(QStringLiteral("澜舟")),
                     qPrintable(form.windowTitle()));
            // Only the text, in the drawn pixels: the window draws exactly what the text's own
            // surface draws, from its top-left corner to its bottom-right one.
            QWidget* text = form.redt1()->viewport();
            QTRY_COMPARE(QRect(text->mapTo(&form, QPoint(0, 0)), text->size()), form.rect());
            QCOMPARE(form.grab().toImage().convertToFormat(QImage::Format_RGB32),
                     text->grab().toImage().convertToFormat(QImage::Format_RGB32));
            const QByteArray shots = qgetenv("TXT_SHOTS");
            if (!shots.isEmpty())
                form.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/discreet-widget.png"));
            // The edge shows under the mouse.
            // (Sent, not moved on the screen: on a test X server the pointer may lie elsewhere.)
            const auto moveTo = [text](QPoint at) {
                QMouseEvent move(QEvent::MouseMove, at, text->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(text, &move);
            };
            moveTo(QPoint(text->width() / 2, 2));
            QVERIFY(form.discreetMode()->Edge()->isVisible());
            QVERIFY(DrawsHighlight(&form));
            moveTo(QPoint(text->width() / 2, text->height() / 2));
            QVERIFY(!form.discreetMode()->Edge()->isVisible());
            // The small window's place is kept; the reader ends in the mode.
            form.setGeometry(small);
            QTRY_COMPARE(QString::fromStdString(OptionStore::ForRun().Get(kDiscreetGeometry)),
                         FormatDiscreetGeometry(form.geometry()));
        }
        TForm1 again;
        again.show();
        QTRY_VERIFY(again.discreetMode()->Active());
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.geometry().size(), small.size());
        QVERIFY(!again.grp1()->isVisible());
        again.Item("Discreet1")->trigger();
        QVERIFY(again.grp1()->isVisible() && again.stat1()->isVisible());
        QCOMPARE(OptionStore::ForRun().Get(kDiscreetActive), false);
    }

    void discreetGeometryValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("kept") << QStringLiteral("10,20,300,200") << QRect(10, 20, 300, 200);
        QTest::newRow("blanks") << QStringLiteral(" -5, 7 ,300,200") << QRect(-5, 7, 300, 200);
        QTest::newRow("empty") << QString() << QRect();
        QTest::newRow("three numbers") << QStringLiteral("10,20,300") << QRect();
        QTest::newRow("not a number") << QStringLiteral("10,x,300,200") << QRect();
        QTest::newRow("no size") << QStringLiteral("10,20,0,0") << QRect();
    }
    void discreetGeometryValues()
    {
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        QCOMPARE(ParseDiscreetGeometry(text).value_or(QRect()), rect);
    }

    void discreetModeAndBack()
    {
        TForm1 form;
        form.setGeometry(150, 140, 640, 480);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect placed = form.geometry();
        const Qt::WindowFlags flags = form.windowFlags();

        form.Item("Discreet1")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!form.menuBar()->isVisible());
        QCOMPARE(qRound(form.windowOpacity() * 100), 85);
        // The text's frame takes the menu bar's room: it ends near the window's bottom edge.
        QTRY_VERIFY(form.height() - form.grp2()->mapTo(&form, QPoint(0, form.grp2()->height())).y() < 10);

        // The keys change the opacity, within its range, and the value is remembered.
        form.discreetMode()->MoreOpaque()->trigger();
        QCOMPARE(qRound(form.windowOpacity() * 100), 90);
        for (int i = 0; i < 30; ++i) form.discreetMode()->LessOpaque()->trigger();
        QCOMPARE(qRound(form.windowOpacity() * 100), 20);
        QCOMPARE(OptionStore::ForRun().Get(kDiscreetOpacity), 20);

        form.Item("Discreet1")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowFlags(), flags);
        QVERIFY(form.menuBar()->isVisible());
        QCOMPARE(form.windowOpacity(), 1.0);
        QTRY_COMPARE(form.geometry(), placed);
        // Outside the mode the opacity keys do nothing.
        QVERIFY(!form.discreetMode()->LessOpaque()->isEnabled());
    }
};

int main(int argc, char** argv)
{
    // With a test X server the keys are grabbed for real; otherwise offscreen.
    const QByteArray display = qgetenv("TXT_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    ReaderKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reader_keys.moc"
