// What reading aloud gives the speech service to say, in the reader's window, against a
// stand-in speech-dispatcher that writes down every message: the service connected in the
// background once a book is open (not before), F5 while it connects saying so and speaking as
// soon as it can, the heading of each chapter reading goes on into (and not when that is turned
// off), the text in the script shown, the rate keys, and a stored voice that is gone told once.
#include <QAction>
#include <QTest>

#include <memory>

#include "app/tform1.h"
#include "fake_speech_service.h"
#include "platform/qtext.h"
#include "platform/status_panels.h"
#include "reader/book_view.h"
#include "reader/script_choice.h"
#include "settings/options.h"
#include "shell/read_aloud.h"
#include "shell/sleep_timer.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

namespace {
const char* const kBook =
    "测试之书\r\n"
    "第一章 开始\r\n"
    "　　天亮了。我们出发吧！\r\n"
    "第二章 路上\r\n"
    "　　他笑了。她也笑了。\r\n"
    "第三章 结束\r\n"
    "　　到了。\r\n";
constexpr int kWaitMs = 20000;
}  // namespace

class ReadAloudWordsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeSpeechService> fake_;
    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<test::ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QString bookPath_;

    ReadAloud& Reader() { return *form_->readAloud(); }

    void Start(test::FakeSpeechService::Mode mode = test::FakeSpeechService::Mode::Normal)
    {
        fake_ = std::make_unique<test::FakeSpeechService>(mode);
        qputenv("SPEECHD_ADDRESS", fake_->Address());
        form_ = std::make_unique<TForm1>();
        form_->show();
    }

    QString Status() const { return form_->stat1()->PanelText(0); }
    SleepTimer* Timer() { return Reader().findChild<SleepTimer*>(); }

private slots:
    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        dialogs_ = std::make_unique<test::ScriptedDialogs>();
        bookPath_ = test::WriteFile(folder_->File(QStringLiteral("book.txt")), test::Gbk(kBook));
    }

    void cleanup()
    {
        form_.reset();
        fake_.reset();
        dialogs_.reset();
        folder_.reset();
        qunsetenv("SPEECHD_ADDRESS");
    }

    void theServiceIsConnectedOnceABookIsOpenNotBefore()
    {
        Start();
        QTest::qWait(300);
        QVERIFY(fake_->Commands().isEmpty());
        QVERIFY(!Reader().Connecting() && !Reader().EngineReady());
        form_->OpenChosenBook(bookPath_);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kWaitMs);
        QVERIFY(fake_->Count("SET SELF CLIENT_NAME") == 1);
        QVERIFY(fake_->Spoken().isEmpty());
    }

    void f5WhileConnectingSaysSoAndSpeaksAsSoonAsItCan()
    {
        Start(test::FakeSpeechService::Mode::SlowList);
        form_->OpenChosenBook(bookPath_);
        form_->redt1()->setFocus();
        Reader().StartAction()->trigger();
        QVERIFY(!Reader().EngineReady());
        QCOMPARE(Status(), QStringLiteral("正在连接语音服务…"));
        QTRY_VERIFY_WITH_TIMEOUT(!fake_->Spoken().isEmpty(), kWaitMs);
        QCOMPARE(fake_->Spoken().first(), QStringLiteral("测试之书"));
        Reader().Stop();
    }

    void theHeadingOfEachChapterReadingGoesIntoIsSpoken_data()
    {
        QTest::addColumn<bool>("headings");
        QTest::newRow("on (the default)") << true;
        QTest::newRow("off") << false;
    }

    void theHeadingOfEachChapterReadingGoesIntoIsSpoken()
    {
        QFETCH(bool, headings);
        if (!headings) OptionStore::ForRun().Set(kSpeechChapterHeadings, false);
        Start();
        form_->OpenChosenBook(bookPath_);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kWaitMs);
        form_->redt1()->setFocus();
        Reader().Toggle();
        QTRY_VERIFY2_WITH_TIMEOUT(Reader().state() == ReadAloud::State::Idle, fake_->Commands().join(" | ").constData(),
                                  kWaitMs);
        // The last chapter is shown with the one before it, its heading a line of the text
        // shown: that heading is read with the text, not twice.
        QStringList expected = {
            QStringLiteral("测试之书"),     QStringLiteral("第一章 开始"), QStringLiteral("天亮了。"),
            QStringLiteral("我们出发吧！"), QStringLiteral("第二章 路上"), QStringLiteral("他笑了。"),
            QStringLiteral("她也笑了。"),   QStringLiteral("他笑了。"),    QStringLiteral("她也笑了。"),
            QStringLiteral("第三章 结束"),  QStringLiteral("到了。")};
        if (!headings) expected.removeAll(QStringLiteral("第二章 路上"));
        QStringList spoken = fake_->Spoken();
        for (QString& s : spoken) s = s.trimmed();
        QCOMPARE(spoken.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
    }

    void theTextIsSpokenInTheScriptShown()
    {
        Start();
        form_->OpenChosenBook(bookPath_);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kWaitMs);
        form_->scripts()->Choose(Script::Traditional);
        form_->redt1()->setFocus();
        Reader().Toggle();
        QTRY_VERIFY_WITH_TIMEOUT(fake_->Spoken().size() >= 4, kWaitMs);
        Reader().Stop();
        QCOMPARE(fake_->Spoken().at(3).trimmed(), QStringLiteral("我們出發吧！"));
    }

    void theRateKeysChangeTheNextSentencesRate()
    {
        OptionStore::ForRun().Set(kSpeechRate, 0);
        Start();
        form_->OpenChosenBook(bookPath_);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(fake_->Count("SET SELF RATE 0") == 1, kWaitMs);
        QAction* faster = form_->Item("ReadFaster1");
        QCOMPARE(faster->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
        QCOMPARE(form_->Item("ReadSlower1")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
        faster->trigger();
        faster->trigger();
        QCOMPARE(OptionStore::ForRun().Get(kSpeechRate), 2);
        QCOMPARE(Status(), QStringLiteral("朗读语速：+2"));
        QTRY_VERIFY_WITH_TIMEOUT(fake_->Count("SET SELF RATE 20") == 1, kWaitMs);
        form_->Item("ReadSlower1")->trigger();
        QCOMPARE(OptionStore::ForRun().Get(kSpeechRate), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fake_->Count("SET SELF RATE 10") == 2, kWaitMs);  // once on the way up
        OptionStore::ForRun().Set(kSpeechRate, 0);
    }

    void aStoredVoiceThatIsGoneFallsBackAndIsToldOnce()
    {
        OptionStore::ForRun().Set(kSpeechVoice, "Gone Voice");
        Start();
        form_->OpenChosenBook(bookPath_);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kWaitMs);
        const QString told =
            QStringLiteral("语音“Gone Voice”已不存在，改用默认语音“Chinese (Mandarin, latin as English)”");
        QTRY_COMPARE_WITH_TIMEOUT(Status(), told, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(fake_->Count("SET SELF LANGUAGE cmn") == 1, kWaitMs);
        form_->stat1()->SetPanelText(0, QString());
        Reader().ApplySettings();
        Reader().Toggle();
        QTRY_VERIFY_WITH_TIMEOUT(!fake_->Spoken().isEmpty(), kWaitMs);
        Reader().Stop();
        QTest::qWait(200);
        QCOMPARE(Status(), QString());
        // The stored name stays, should the voice come back.
        QCOMPARE(ToQ(OptionStore::ForRun().Get(kSpeechVoice)), QStringLiteral("Gone Voice"));
        OptionStore::ForRun().Set(kSpeechVoice, "");
    }

    void theSleepTimerStopsAtTheChaptersEnd()
    {
        Start();
        form_->OpenChosenBook(bookPath_);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kWaitMs);
        QVERIFY(form_->Item("SleepTimer1") && form_->Item("SleepTimer2"));
        Timer()->Choose(SleepTimer::Choice::ChapterEnd);
        form_->redt1()->setFocus();
        Reader().Toggle();
        QTRY_COMPARE_WITH_TIMEOUT(Reader().state(), ReadAloud::State::Idle, kWaitMs);
        QCOMPARE(fake_->Spoken().last().trimmed(), QStringLiteral("我们出发吧！"));
        QCOMPARE(form_->cbb1()->currentIndex(), 0);
        QCOMPARE(Timer()->Current(), SleepTimer::Choice::Off);
        QVERIFY(Status().startsWith(QStringLiteral("定时停止")));
    }

    void theSleepTimerFadesTheVoiceOutAndStopsIt()
    {
        QByteArray longBook = "长书\r\n第一章 夜\r\n";
        for (int i = 0; i < 400; ++i) longBook += "　　夜深了。\r\n";
        bookPath_ = test::WriteFile(folder_->File(QStringLiteral("long.txt")), test::Gbk(longBook.constData()));
        Start();
        form_->OpenChosenBook(bookPath_);
        QTRY_VERIFY_WITH_TIMEOUT(Reader().EngineReady(), kWaitMs);
        form_->redt1()->setFocus();
        Reader().Toggle();
        QTRY_VERIFY_WITH_TIMEOUT(fake_->Spoken().size() > 2, kWaitMs);
        bool stopped = false;
        connect(Timer(), &SleepTimer::Stopped, this, [&] { stopped = true; });
        Timer()->StartCountdown(100);
        QTRY_VERIFY_WITH_TIMEOUT(stopped, kWaitMs);
        QCOMPARE(Reader().state(), ReadAloud::State::Idle);
        QVERIFY(fake_->Count("CANCEL SELF") >= 1);
        // Quieter step by step before it stopped: the volumes given go down.
        QList<int> volumes;
        for (const QByteArray& c : fake_->Commands())
            if (c.startsWith("SET SELF VOLUME ")) volumes << c.mid(16).toInt();
        // (The last one puts the full volume back for the next reading.)
        QCOMPARE(volumes.takeLast(), 100);
        QVERIFY2(volumes.size() >= 4, QByteArray::number(volumes.size()).constData());
        for (int i = 1; i < volumes.size(); ++i) QVERIFY(volumes[i] < volumes[i - 1]);
        // Silence after: nothing more is given to say.
        const int said = fake_->Count("SPEAK");
        QTest::qWait(500);
        QCOMPARE(fake_->Count("SPEAK"), said);
        QCOMPARE(Reader().VolumeScale(), 1.0);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ReadAloudWordsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_read_aloud_words.moc"
