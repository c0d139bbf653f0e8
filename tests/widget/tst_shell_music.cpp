// Background music with real MP3 and WMA files made at test time, played to the sound server
// of the test services (a PulseAudio null sink): open and play, the loop, stop, failed opens.
#include <QAction>
#include <QAudioDevice>
#include <QDir>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/tform1.h"
#include "platform/media_device.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

// Skips the calling test when initTestCase found no audio output.
#define REQUIRE_SOUND()                                                                                        \
    do {                                                                                                       \
        if (!soundServer_) QSKIP("no sound server reachable (tools/test-all.sh starts one with a null sink)"); \
    } while (false)

// The tracks are made once into music_; each test builds a fresh form, and the player is reached
// through mp1().
class MusicTest : public QObject {
    Q_OBJECT

    QTemporaryDir music_;
    // True when Qt Multimedia lists at least one audio output.
    bool soundServer_ = false;
    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<TForm1> form_;

    // The N3 menu item's text serves as the now-playing caption.
    QString Caption() const { return form_->Item("N3")->text(); }

    // A tone of `seconds` encoded by ffmpeg with `codec`.
    bool MakeTone(const QString& name, const QString& codec, double seconds)
    {
        QProcess ffmpeg;
        // A 440 Hz sine from ffmpeg's lavfi source; wmav2 is written in an ASF container, and
        // every other codec as MP3.
        ffmpeg.start(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-c:a"), codec,
             QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-f"),
             codec == QLatin1String("wmav2") ? QStringLiteral("asf") : QStringLiteral("mp3"), music_.filePath(name)});
        // Succeeds only when ffmpeg exits with code 0 within 60 s.
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    }

    // Plays `name` through the menu command, as the user would choose it.
    void Choose(const QString& path)
    {
        test::ScriptedDialogs dialogs;
        // The queued path answers the open-file dialog; the dialog must be asked exactly once,
        // with the filter checked below.
        dialogs.script.files.push_back(path);
        form_->O1Click();
        QCOMPARE(dialogs.script.Count(DialogRecord::Kind::OpenFile), 1);
        QCOMPARE(dialogs.script.Last(DialogRecord::Kind::OpenFile)->text, QStringLiteral("*.mp3/*.wma|*.mp3;*.wma"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(music_.isValid());
        // Without ffmpeg there are no tracks, so the whole case is skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is needed to make the test tracks");
        QVERIFY(MakeTone(QStringLiteral("tone.mp3"), QStringLiteral("libmp3lame"), 1.5));
        QVERIFY(MakeTone(QStringLiteral("tone.wma"), QStringLiteral("wmav2"), 1.5));
        // Six seconds is long enough to stop mid-track, and to pass the 1500 ms position checked
        // in a later test.
        QVERIFY(MakeTone(QStringLiteral("long.mp3"), QStringLiteral("libmp3lame"), 6));
        // Copies of the same tone under odd names test how the caption is derived from the file
        // name.
        QVERIFY(QFile::copy(music_.filePath(QStringLiteral("tone.mp3")), music_.filePath(QStringLiteral("a.b.mp3"))));
        QVERIFY(QFile::copy(music_.filePath(QStringLiteral("tone.mp3")), music_.filePath(QStringLiteral(".mp3"))));
        QVERIFY(
            QFile::copy(music_.filePath(QStringLiteral("tone.mp3")), music_.filePath(QStringLiteral("海浪 声.mp3"))));
        // A real MP3 under an extension no device plays, and an MP3 that is no sound at all.
        QVERIFY(QFile::copy(music_.filePath(QStringLiteral("tone.mp3")), music_.filePath(QStringLiteral("tone.xyz"))));
        // 4000 'x' bytes under an .mp3 name.
        test::WriteFile(music_.filePath(QStringLiteral("broken.mp3")), std::string(4000, 'x'));
        // Checked last, so the track files exist even when no sound device does.
        soundServer_ = !QMediaDevices::audioOutputs().isEmpty();
    }

    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        form_ = std::make_unique<TForm1>();
    }

    void cleanup()
    {
        form_.reset();
        folder_.reset();
    }

    void atStartNoTrack()
    {
        // At start the caption shows no track; the timer already has its 1000 ms interval but is
        // not running.
        QCOMPARE(Caption(), QStringLiteral("当前播放：无&"));
        QVERIFY(!form_->tmr3()->isActive());
        QCOMPARE(form_->tmr3()->interval(), 1000);
    }

    void cancelChangesNothing()
    {
        test::ScriptedDialogs dialogs;
        // nullopt answers the dialog as cancelled.
        dialogs.script.files.push_back(std::nullopt);
        form_->O1Click();
        QCOMPARE(Caption(), QStringLiteral("当前播放：无&"));
        QVERIFY(!form_->tmr3()->isActive());
        // mp1() may be null before any open.
        QVERIFY(!form_->mp1() || !form_->mp1()->IsOpen());
    }

    void openAndPlay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("caption");
        // The caption is the file name without its last extension, so a.b.mp3 gives a.b and .mp3
        // gives nothing; the trailing & is kept.
        QTest::newRow("mp3") << QStringLiteral("tone.mp3") << QStringLiteral("当前播放：tone&");
        QTest::newRow("wma") << QStringLiteral("tone.wma") << QStringLiteral("当前播放：tone&");
        QTest::newRow("several dots") << QStringLiteral("a.b.mp3") << QStringLiteral("当前播放：a.b&");
        QTest::newRow("only an extension") << QStringLiteral(".mp3") << QStringLiteral("当前播放：&");
        QTest::newRow("Chinese name") << QStringLiteral("海浪 声.mp3") << QStringLiteral("当前播放：海浪 声&");
    }

    void openAndPlay()
    {
        QFETCH(QString, file);
        QFETCH(QString, caption);
        REQUIRE_SOUND();
        Choose(music_.filePath(file));
        QCOMPARE(Caption(), caption);
        QVERIFY(form_->tmr3()->isActive());
        QVERIFY(form_->mp1() && form_->mp1()->IsOpen());
        // Over 1000 ms, to match the 1.5 s tone.
        QVERIFY(form_->mp1()->Length() > 1000);
        QVERIFY(form_->mp1()->IsPlaying());
        // A position that moves past 200 ms shows the track is really playing.
        QTRY_VERIFY_WITH_TIMEOUT(form_->mp1()->Position() > 200, 10000);
    }

    void loopStartsAgainAfterTheEnd()
    {
        REQUIRE_SOUND();
        Choose(music_.filePath(QStringLiteral("tone.mp3")));
        MediaDevice* player = form_->mp1();
        QVERIFY(player && player->IsOpen());
        const qint64 length = player->Length();
        // Watch the track reach its end, then start again from the beginning (the 1 s poll).
        bool reachedEnd = false;
        bool startedAgain = false;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && !startedAgain) {
            QTest::qWait(20);
            const qint64 position = player->Position();
            // Within 250 ms of the end counts as reaching it; a later position back in the first
            // half, while playing, counts as starting again.
            if (position >= length - 250)
                reachedEnd = true;
            else if (reachedEnd && position > 0 && position < length / 2 && player->IsPlaying())
                startedAgain = true;
        }
        QVERIFY2(reachedEnd, "the track never reached its end");
        QVERIFY2(startedAgain, "the track did not start again");
        QVERIFY(form_->tmr3()->isActive());
        QCOMPARE(Caption(), QStringLiteral("当前播放：tone&"));
    }

    void stopKeepsTheDeviceAtItsPlace()
    {
        REQUIRE_SOUND();
        Choose(music_.filePath(QStringLiteral("long.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(form_->mp1()->Position() > 300, 10000);
        // Stopping clears the caption and the timer.
        form_->S2Click();
        QCOMPARE(Caption(), QStringLiteral("当前播放：无&"));
        QVERIFY(!form_->tmr3()->isActive());
        QVERIFY(form_->mp1()->IsOpen());
        QVERIFY(!form_->mp1()->IsPlaying());
        const qint64 stoppedAt = form_->mp1()->Position();
        QTest::qWait(500);
        // A position that moves less than 100 ms in 500 ms shows playback halted; a position above
        // zero shows it was not rewound.
        QVERIFY(qAbs(form_->mp1()->Position() - stoppedAt) < 100);
        QVERIFY(stoppedAt > 0);
    }

    void secondFileReplacesTheFirst()
    {
        REQUIRE_SOUND();
        Choose(music_.filePath(QStringLiteral("long.mp3")));
        MediaDevice* player = form_->mp1();
        Choose(music_.filePath(QStringLiteral("tone.wma")));
        // The same device object is reused for the new file.
        QCOMPARE(form_->mp1(), player);  // one device at a time
        QCOMPARE(player->FileName, music_.filePath(QStringLiteral("tone.wma")));
        QCOMPARE(Caption(), QStringLiteral("当前播放：tone&"));
        // Under 3000 ms, so the 1.5 s WMA replaced the 6 s track.
        QVERIFY(player->Length() < 3000);
    }

    void sameFileAgainStartsFromTheBeginning()
    {
        REQUIRE_SOUND();
        Choose(music_.filePath(QStringLiteral("long.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(form_->mp1()->Position() > 1500, 10000);
        Choose(music_.filePath(QStringLiteral("long.mp3")));
        // Choosing the file again after 1.5 s restarts it from near the beginning.
        QVERIFY(form_->mp1()->Position() < 1000);
        QVERIFY(form_->mp1()->IsPlaying());
    }

    void failedOpenKeepsCaptionAndTimer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("no device for the extension") << QStringLiteral("tone.xyz");
        QTest::newRow("not a sound file") << QStringLiteral("broken.mp3");
        QTest::newRow("missing file") << QStringLiteral("missing.mp3");
    }

    void failedOpenKeepsCaptionAndTimer()
    {
        QFETCH(QString, file);
        REQUIRE_SOUND();
        // A good track is opened first, so the failed open has a caption and a timer to keep.
        Choose(music_.filePath(QStringLiteral("tone.mp3")));
        QVERIFY(form_->mp1()->IsOpen());
        test::ScriptedDialogs dialogs;
        dialogs.script.files.push_back(music_.filePath(file));
        form_->O1Click();
        // The old device was closed first; nothing plays; caption and timer stay; no message.
        QVERIFY(!form_->mp1()->IsOpen());
        QCOMPARE(Caption(), QStringLiteral("当前播放：tone&"));
        QVERIFY(form_->tmr3()->isActive());
        QCOMPARE(dialogs.script.Count(DialogRecord::Kind::Message), 0);
        // Stop fails with no device open, so it changes nothing either; ticks do nothing.
        form_->S2Click();
        QCOMPARE(Caption(), QStringLiteral("当前播放：tone&"));
        QVERIFY(form_->tmr3()->isActive());
        // A tick with no device open must leave everything as it is.
        form_->tmr3Timer();
        QVERIFY(!form_->mp1()->IsOpen());
        // A later open that succeeds starts afresh.
        Choose(music_.filePath(QStringLiteral("tone.wma")));
        QVERIFY(form_->mp1()->IsOpen());
    }

    void withoutASoundDeviceTheOpenFails()
    {
        // Runs only where no audio output exists.
        if (soundServer_) QSKIP("a sound device is present");
        test::ScriptedDialogs dialogs;
        dialogs.script.files.push_back(music_.filePath(QStringLiteral("tone.mp3")));
        form_->O1Click();
        QVERIFY(!form_->mp1() || !form_->mp1()->IsOpen());
        QCOMPARE(Caption(), QStringLiteral("当前播放：无&"));
        QVERIFY(!form_->tmr3()->isActive());
        QCOMPARE(dialogs.script.Count(DialogRecord::Kind::Message), 0);
    }

    void stopBeforeAnyTrackDoesNothing()
    {
        test::ScriptedDialogs dialogs;
        form_->S2Click();
        form_->tmr3Timer();
        QCOMPARE(Caption(), QStringLiteral("当前播放：无&"));
        QVERIFY(!form_->tmr3()->isActive());
        QVERIFY(dialogs.script.asked.empty());
    }

    void deviceWithoutAnOpenFile()
    {
        MediaDevice device;
        QCOMPARE(device.Position(), qint64(0));  // asked without a check
        // Every other call on a device with no open file throws Error.
        QVERIFY_THROWS_EXCEPTION(Error, device.Length());
        QVERIFY_THROWS_EXCEPTION(Error, device.Play());
        QVERIFY_THROWS_EXCEPTION(Error, device.Stop());
        QVERIFY_THROWS_EXCEPTION(Error, device.Rewind());
        // The extension is matched regardless of case; a bare "mp3" with no dot has no extension
        // and gets no device.
        QVERIFY(MediaDevice::HasDeviceFor(QStringLiteral("x.MP3")));
        QVERIFY(MediaDevice::HasDeviceFor(QStringLiteral("x.wma")));
        QVERIFY(!MediaDevice::HasDeviceFor(QStringLiteral("x.txt")));
        QVERIFY(!MediaDevice::HasDeviceFor(QStringLiteral("mp3")));
    }

    // The test environment must select the ffmpeg media backend through this variable.
    void ffmpegBackendSelected() { QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg")); }
};

TXT_SHELL_TEST_MAIN(MusicTest)
#include "tst_shell_music.moc"
