// Reading aloud with the real speech service: speech-dispatcher started by the reader itself
// (autospawn) in a private runtime folder, espeak-ng speaking into a PulseAudio null sink of
// this test, whose monitor is read back: sound while speaking, none while paused; the
// highlight moving sentence by sentence into the next chapter; the stored place following;
// the service dying; the command disabled with its reason when there is no engine or service.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include "app/tform1.h"
#include "platform/media_device.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"
#include "reader/book_view.h"
#include "reader/bookmark.h"
#include "settings/options.h"
#include "shell/read_aloud.h"
#include "shell/voice_page.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

namespace {
// Short sentences, so that one is over within a second at the fastest rate.
const char* const kBook =
    "测试之书\r\n"
    "第一章 开始\r\n"
    "　　天亮了。我们出发吧！\r\n"
    "★★★★★★\r\n"
    "　　路很远；风很大。\r\n"
    "第二章 路上\r\n"
    "　　他笑了。她也笑了。\r\n"
    "第三章 结束\r\n"
    "　　到了。\r\n";

// The reader answers a voice's state in this time at most; the service may first have to start.
constexpr int kServiceStartMs = 90000;
}  // namespace

class ReadAloudTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;
    QProcess pulse_;
    QProcess monitor_;
    QByteArray samples_;
    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<test::ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QString bookPath_;

    ReadAloud& Reader() { return *form_->readAloud(); }

    // The loudest sample the sink played within the next `ms` milliseconds.
    int PeakOver(int ms)
    {
        monitor_.readAllStandardOutput();  // what the sink played before
        QTest::qWait(ms);
        samples_ = monitor_.readAllStandardOutput();
        int peak = 0;
        for (qsizetype i = 0; i + 1 < samples_.size(); i += 2) {
            const auto sample = static_cast<qint16>(static_cast<quint8>(samples_[i]) | (samples_[i + 1] << 8));
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        return peak;
    }

    void StartSoundServer()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), runtime_.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime_.path());
        pulse_.setProcessEnvironment(env);
        pulse_.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"), QStringLiteral("--disable-shm=true"),
                      QStringLiteral("--load=module-null-sink sink_name=speech_null"),
                      QStringLiteral("--load=module-native-protocol-unix socket=%1/native auth-anonymous=1")
                          .arg(runtime_.path())});
        QVERIFY(pulse_.waitForStarted());
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1/native").arg(runtime_.path()).toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(runtime_.filePath(QStringLiteral("native"))), 20000);
        monitor_.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("speech_null.monitor"),
                                                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                                 QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")});
        QVERIFY(monitor_.waitForStarted());
    }

    // The speech-dispatcher the reader spawned in this test's runtime folder, and its modules.
    QList<qint64> ServiceProcesses() const
    {
        QList<qint64> pids;
        const QString socket = runtime_.filePath(QStringLiteral("speech-dispatcher/speechd.sock"));
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number) continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!cmdline.open(QIODevice::ReadOnly)) continue;
            if (QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).contains(socket)) pids << pid;
        }
        return pids;
    }

    void KillService()
    {
        for (qint64 pid : ServiceProcesses()) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // Connected before a test reads: the first connection lists the service's voices.
    void Connect()
    {
        Reader().Prepare();
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kServiceStartMs);
    }

    void OpenBook(bool connect = true)
    {
        if (connect) Connect();
        form_->OpenChosenBook(bookPath_);
        QCOMPARE(form_->cbb1()->count(), 3);
        QCOMPARE(form_->cbb1()->currentIndex(), 0);
        QVERIFY(!form_->redt1()->IsEmpty());
    }

    QString Highlighted() const
    {
        const auto [start, length] = form_->redt1()->SpeechHighlight();
        return form_->redt1()->Text(start, start + length);
    }

    // Pixels of the highlight colour drawn in the view.
    int HighlightPixels() const
    {
        const QImage image = form_->redt1()->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == BookView::SpeechHighlightColor()) ++count;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(runtime_.isValid());
        // The service and its socket live in this folder: the reader spawns its own.
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        StartSoundServer();
    }

    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        // The fastest rate keeps the test short.
        OptionStore::ForRun().Set(kSpeechRate, 10);
        bookPath_ = test::WriteFile(folder_->File(QStringLiteral("book.txt")), test::Gbk(kBook));
        form_ = std::make_unique<TForm1>();
        form_->show();
    }

    void cleanup()
    {
        form_.reset();
        dialogs_.reset();
        folder_.reset();
    }

    void cleanupTestCase()
    {
        KillService();
        monitor_.kill();
        monitor_.waitForFinished();
        pulse_.kill();
        pulse_.waitForFinished();
    }

    // Qt keeps the plugins it once found for the whole run: this runs in a run of its own whose
    // plugin folders are empty (see main).
    void withoutAnEngineTheCommandIsDisabledAndSaysWhichPackage()
    {
        if (qEnvironmentVariableIsEmpty("TXT_TEST_NO_PLUGINS")) {
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TXT_TEST_NO_PLUGINS"), QStringLiteral("1"));
            run.setProcessEnvironment(env);
            run.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("withoutAnEngineTheCommandIsDisabledAndSaysWhichPackage")});
            QVERIFY(run.waitForFinished(60000));
            QVERIFY2(run.exitCode() == 0, run.readAllStandardOutput().constData());
            return;
        }
        QAction* start = form_->Item("ReadAloud1");
        QVERIFY(!start->isEnabled());
        QVERIFY2(start->text().contains(QStringLiteral("qt6-speech-speechd-plugin")), qPrintable(start->text()));
        QVERIFY(!form_->Item("ReadAloud2")->isEnabled());
    }

    void readsSentenceBySentenceIntoTheNextChapter()
    {
        OpenBook();
        QList<QList<QVariant>> sentences;
        QObject scope;
        connect(&Reader(), &ReadAloud::SentenceStarted, &scope,
                [&](int start, int length) { sentences.append({form_->redt1()->Text(start, start + length)}); });
        form_->redt1()->setFocus();
        Reader().StartAction()->trigger();
        QCOMPARE(Reader().state(), ReadAloud::State::Speaking);
        QCOMPARE(Highlighted(), QStringLiteral("测试之书"));  // the first chapter starts with the book
        QTRY_COMPARE_WITH_TIMEOUT(Highlighted(), QStringLiteral("天亮了。"), kServiceStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().FirstSoundDelay() >= 0, kServiceStartMs);
        QVERIFY2(PeakOver(800) > 1000, "no sound on the sink while speaking");
        QVERIFY(HighlightPixels() > 50);

        // The symbol line is passed over; then the second chapter, shown as Ctrl+Right shows it.
        QTRY_VERIFY_WITH_TIMEOUT(form_->cbb1()->currentIndex() == 1, 60000);
        QVERIFY(form_->grp2()->title().startsWith(QStringLiteral("当前章节：第二章 路上")));
        // Every sentence of the first chapter highlighted once, in order, while it was spoken
        // (the next one waits in the engine and takes the highlight when it begins).
        QStringList spoken;
        for (const QList<QVariant>& sentence : sentences) spoken << sentence.at(0).toString();
        const QStringList firstChapter = {QStringLiteral("测试之书"), QStringLiteral("第一章 开始"),
                                          QStringLiteral("天亮了。"), QStringLiteral("我们出发吧！"),
                                          QStringLiteral("路很远；"), QStringLiteral("风很大。")};
        QCOMPARE(spoken.mid(0, firstChapter.size()), firstChapter);
        QTRY_COMPARE_WITH_TIMEOUT(Highlighted(), QStringLiteral("他笑了。"), 20000);

        // The auto-save stores the sentence being spoken, not the caret.
        form_->tmr2Timer();
        const int stored = ToQ(form_->ReadConfig(form_->BookName(), kStartKey)).toInt();
        QCOMPARE(stored, Reader().SentenceStart());
        QCOMPARE(ToQ(form_->ReadConfig(form_->BookName(), kMarkKey)), QStringLiteral("1"));

        // The book's end ends the reading; the highlight goes.
        QTRY_COMPARE_WITH_TIMEOUT(Reader().state(), ReadAloud::State::Idle, 60000);
        QCOMPARE(form_->cbb1()->currentIndex(), 2);
        QCOMPARE(form_->redt1()->SpeechHighlight().second, 0);
        QCOMPARE(dialogs_->script.Count(DialogRecord::Kind::Message), 0);
    }

    void fullTextModeReadsOnThroughTheText()
    {
        OpenBook();
        form_->A3Click();
        Reader().Toggle();
        // Past the chapters' borders without leaving full-text mode, to the text's end.
        QTRY_COMPARE_WITH_TIMEOUT(Highlighted(), QStringLiteral("他笑了。"), 60000);
        QCOMPARE(form_->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QCOMPARE(form_->cbb1()->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(Reader().state(), ReadAloud::State::Idle, 60000);
        QCOMPARE(form_->grp2()->title(), QStringLiteral("全文阅读模式!"));
        QCOMPARE(form_->redt1()->SpeechHighlight().second, 0);
    }

    void musicPausesWhileReadingAndPlaysOnAfter()
    {
        const QString tone = folder_->File(QStringLiteral("tone.mp3"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=30"),
                      QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), tone});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        dialogs_->script.files.push_back(tone);
        form_->O1Click();
        QVERIFY(form_->mp1());
        QTRY_VERIFY_WITH_TIMEOUT(form_->mp1()->IsPlaying(), 10000);

        OpenBook();
        Reader().Toggle();
        QVERIFY(!form_->mp1()->IsPlaying());
        Reader().Stop();
        QTRY_VERIFY_WITH_TIMEOUT(form_->mp1()->IsPlaying(), 10000);

        // Set otherwise, the music plays on under the voice.
        OptionStore::ForRun().Set(kSpeechPausesMusic, false);
        Reader().Toggle();
        QVERIFY(form_->mp1()->IsPlaying());
        Reader().Stop();
        form_->S2Click();
    }

    void pausedIsSilentAndResumeSpeaksAgain()
    {
        OpenBook();
        Reader().Toggle();
        QTRY_VERIFY_WITH_TIMEOUT(Reader().FirstSoundDelay() >= 0, kServiceStartMs);
        Reader().Toggle();
        QCOMPARE(Reader().state(), ReadAloud::State::Paused);
        QCOMPARE(form_->Item("ReadAloud1")->text(), QStringLiteral("继续朗读(&R)"));
        const QString pausedIn = Highlighted();
        QTest::qWait(400);
        QCOMPARE(PeakOver(1500), 0);
        QCOMPARE(Highlighted(), pausedIn);

        Reader().Toggle();
        QCOMPARE(Reader().state(), ReadAloud::State::Speaking);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().FirstSoundDelay() >= 0, 20000);
        QVERIFY(PeakOver(800) > 1000);
        form_->Item("StopReading1")->trigger();
        QCOMPARE(Reader().state(), ReadAloud::State::Idle);
    }

    void chapterKeysMoveTheReadingToTheChapterStart()
    {
        OpenBook();
        Reader().Toggle();
        QTRY_VERIFY_WITH_TIMEOUT(Reader().FirstSoundDelay() >= 0, kServiceStartMs);
        form_->HandleHotKey(0, kModControl | (kVkRight << 16));
        QCOMPARE(form_->cbb1()->currentIndex(), 1);
        QCOMPARE(Highlighted(), QStringLiteral("他笑了。"));
        QCOMPARE(Reader().state(), ReadAloud::State::Speaking);
        Reader().Stop();
    }

    void theServiceDyingStopsTheReadingSaysSoOnceAndItCanStartAgain()
    {
        OpenBook();
        Reader().Toggle();
        QTRY_VERIFY_WITH_TIMEOUT(Reader().FirstSoundDelay() >= 0, kServiceStartMs);
        QVERIFY(!ServiceProcesses().isEmpty());
        KillService();
        dialogs_->script.messages.push_back(MessageAnswer::Ok);
        QTRY_COMPARE_WITH_TIMEOUT(Reader().state(), ReadAloud::State::Idle, 60000);
        QCOMPARE(dialogs_->script.Count(DialogRecord::Kind::Message), 1);
        QVERIFY(dialogs_->script.Last(DialogRecord::Kind::Message)->text.startsWith(QStringLiteral("朗读已停止")));
        QTest::qWait(500);
        QCOMPARE(dialogs_->script.Count(DialogRecord::Kind::Message), 1);

        // Started again: a new service is spawned, and it speaks.
        Reader().Toggle();
        QTRY_VERIFY_WITH_TIMEOUT(Reader().FirstSoundDelay() >= 0, kServiceStartMs);
        QVERIFY(PeakOver(800) > 1000);
        Reader().Stop();
    }

    void theVoicePageListsChineseVoicesFirstAndKeepsItsValues()
    {
        Connect();
        QVERIFY(Reader().Voices().first().contains(QStringLiteral("Chinese")));
        VoicePage page(nullptr, &Reader());
        page.Load();
        auto* voice = page.findChild<QComboBox*>(QStringLiteral("speechVoice"));
        QVERIFY(voice->count() > 2);
        QVERIFY(voice->itemText(1).contains(QStringLiteral("Chinese")));
        voice->setCurrentIndex(1);
        page.findChild<QSlider*>(QStringLiteral("speechVolume"))->setValue(55);
        page.Save();
        QCOMPARE(ToQ(OptionStore::ForRun().Get(kSpeechVoice)), voice->itemText(1));
        QCOMPARE(OptionStore::ForRun().Get(kSpeechVolume), 55);
        // 试听 speaks without a book.
        page.findChild<QPushButton*>(QStringLiteral("speechTry"))->click();
        QVERIFY(PeakOver(1500) > 1000);
    }

    void withoutAServiceTheCommandIsDisabledAndSaysWhy()
    {
        // A service address where nothing answers.
        form_.reset();
        qputenv("SPEECHD_ADDRESS", QStringLiteral("unix_socket:%1/absent.sock").arg(folder_->Path()).toUtf8());
        form_ = std::make_unique<TForm1>();
        Reader().Prepare();
        QTRY_VERIFY_WITH_TIMEOUT(!Reader().Problem().isEmpty(), 60000);
        qunsetenv("SPEECHD_ADDRESS");
        QAction* start = form_->Item("ReadAloud1");
        QVERIFY(!start->isEnabled());
        QVERIFY2(start->text().contains(QStringLiteral("speech-dispatcher")), qPrintable(start->text()));
        QVERIFY(!form_->Item("ReadAloud2")->isEnabled());
        OpenBook(false);
        Reader().Toggle();  // nothing happens, nothing hangs
        QCOMPARE(Reader().state(), ReadAloud::State::Idle);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The reader's users' locale: Qt's engine starts in it (and speech-dispatcher's voices have
    // no locale Qt knows).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (!qEnvironmentVariableIsEmpty("TXT_TEST_NO_PLUGINS")) QCoreApplication::setLibraryPaths({});
    ReadAloudTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_read_aloud.moc"
