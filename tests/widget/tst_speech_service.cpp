// The speech service as the reader speaks to it, against a stand-in speech-dispatcher on a
// socket of this test that answers in its protocol and writes down every command: the language
// set after the voice (else the service reads the text in the last language set, two to three
// times too slowly), the voices listed once a run, Mandarin by default, a voice no longer there
// falling back, the sentences' begin and end, the rate taking effect with the next sentence,
// and services that hang, list no voice or are not there, while the window's thread runs on.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "fake_speech_service.h"
#include "shell/speech_service.h"
#include "shell/ssip_connection.h"

using namespace txt;

namespace {

// What the host reports, gathered on the test's thread.
struct Reports : QObject {
    QString problem = QStringLiteral("(none yet)");
    QStringList voices;
    QList<QPair<int, quint64>> states;
    QStringList missing;
    QStringList failures;

    explicit Reports(SpeechService& service)
    {
        connect(service.Host(), &SpeechEngineHost::Opened, this, [this](const QString& p, const QStringList& v) {
            problem = p;
            voices = v;
        });
        connect(service.Host(), &SpeechEngineHost::StateChanged, this, [this](int state, quint64 id) {
            states.append({state, id});
        });
        connect(
            service.Host(), &SpeechEngineHost::VoiceMissing, this,
            [this](const QString& asked, const QString& used) { missing << asked + QStringLiteral(" -> ") + used; });
        connect(service.Host(), &SpeechEngineHost::Failed, this, [this](const QString& why) { failures << why; });
    }
    bool Opened() const { return problem != QStringLiteral("(none yet)"); }
};

constexpr int kWaitMs = 20000;
const QByteArray kMandarin = "Chinese (Mandarin, latin as English)";

}  // namespace

class SpeechServiceTest : public QObject {
    Q_OBJECT

private slots:
    void theLanguageIsSetAfterTheVoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("voice");
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<bool>("missing");
        QTest::newRow("none stored: Mandarin") << QString() << kMandarin << QByteArray("cmn") << false;
        QTest::newRow("English chosen") << QStringLiteral("English (Great Britain)")
                                        << QByteArray("English (Great Britain)") << QByteArray("en-gb") << false;
        QTest::newRow("a voice no longer there")
            << QStringLiteral("Gone Voice") << kMandarin << QByteArray("cmn") << true;
    }

    void theLanguageIsSetAfterTheVoice()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, voice);
        QFETCH(QByteArray, language);
        QFETCH(bool, missing);
        test::FakeSpeechService fake;
        qputenv("SPEECHD_ADDRESS", fake.Address());
        SpeechService service;
        Reports reports(service);
        service.Open(QString());
        QTRY_VERIFY_WITH_TIMEOUT(reports.Opened(), kWaitMs);
        QCOMPARE(reports.problem, QString());
        QCOMPARE(reports.voices.first(), QString::fromUtf8(kMandarin));
        VoiceSettings settings;
        settings.voice = stored;
        service.Configure(settings);
        service.Say(QStringLiteral("这是本章的第19句话。"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fake.Count("SPEAK") == 1, kWaitMs);

        const int voiceAt = fake.IndexOf("SET SELF SYNTHESIS_VOICE " + voice);
        const int languageAt = fake.IndexOf("SET SELF LANGUAGE " + language);
        QVERIFY2(voiceAt >= 0, fake.Commands().join(" | ").constData());
        QVERIFY2(languageAt > voiceAt, fake.Commands().join(" | ").constData());
        QVERIFY(languageAt < fake.IndexOf("SPEAK"));
        // The one language set is the voice's: the list is not walked language by language.
        QCOMPARE(fake.Count("SET SELF LANGUAGE"), 1);
        QCOMPARE(fake.Count("LIST SYNTHESIS_VOICES"), 1);
        QCOMPARE(reports.missing.size(), missing ? 1 : 0);
        qunsetenv("SPEECHD_ADDRESS");
    }

    void theVoicesAreListedOnceARun()
    {
        test::FakeSpeechService fake;
        qputenv("SPEECHD_ADDRESS", fake.Address());
        for (int run = 0; run < 2; ++run) {
            SpeechService service;
            Reports reports(service);
            service.Open(QString());
            QTRY_VERIFY_WITH_TIMEOUT(reports.Opened(), kWaitMs);
            QCOMPARE(reports.problem, QString());
            QCOMPARE(reports.voices.size(), 6);  // the variant of another language's voice left out
            service.Configure({});
            service.Say(QStringLiteral("一。"), 1);
            QTRY_VERIFY_WITH_TIMEOUT(fake.Count("SPEAK") == run + 1, kWaitMs);
        }
        QCOMPARE(fake.Count("LIST SYNTHESIS_VOICES"), 1);
        // Each connection sets its own voice and language.
        QCOMPARE(fake.Count("SET SELF LANGUAGE cmn"), 2);
        qunsetenv("SPEECHD_ADDRESS");
    }

    void sentencesBeginAndEndTheNextOneFollowsAndTheRateComesWithIt()
    {
        test::FakeSpeechService fake;
        qputenv("SPEECHD_ADDRESS", fake.Address());
        SpeechService service;
        Reports reports(service);
        service.Open(QString());
        QTRY_VERIFY_WITH_TIMEOUT(reports.Opened(), kWaitMs);
        service.Configure({});
        service.Say(QStringLiteral("第一句。"), 7);
        // A new rate while the first is said: given before the next sentence, not before the first.
        VoiceSettings faster;
        faster.rate = 0.5;
        service.Configure(faster);
        service.SayNext(QStringLiteral("第二句。"), 8);
        QTRY_VERIFY_WITH_TIMEOUT(reports.states.contains(qMakePair(0, quint64(8))), kWaitMs);
        const QList<QPair<int, quint64>> expected = {{1, 7}, {0, 7}, {1, 8}, {0, 8}};
        QCOMPARE(reports.states, expected);
        const QList<QByteArray> commands = fake.Commands();
        const int firstSpeak = static_cast<int>(commands.indexOf("SPEAK"));
        const int rate = static_cast<int>(commands.indexOf("SET SELF RATE 50"));
        QVERIFY(rate > firstSpeak);
        QVERIFY(rate < static_cast<int>(commands.lastIndexOf("SPEAK")));

        // Stopped: cancelled at the service, at once.
        service.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(fake.Count("CANCEL SELF") == 1, kWaitMs);
        QVERIFY(reports.failures.isEmpty());
        qunsetenv("SPEECHD_ADDRESS");
    }

    void aServiceThatCannotSpeakSaysWhyAndTheWindowRunsOn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("problem");
        QTest::newRow("hung") << int(test::FakeSpeechService::Mode::Hung) << QStringLiteral("语音服务没有回应");
        QTest::newRow("no voices") << int(test::FakeSpeechService::Mode::NoVoices)
                                   << QStringLiteral("没有可用的语音（请安装 speech-dispatcher-espeak-ng）");
        QTest::newRow("not there") << -1 << QStringLiteral("无法连接语音服务（请安装 speech-dispatcher）");
    }

    void aServiceThatCannotSpeakSaysWhyAndTheWindowRunsOn()
    {
        QFETCH(int, mode);
        QFETCH(QString, problem);
        std::unique_ptr<test::FakeSpeechService> fake;
        QTemporaryDir empty;
        if (mode >= 0) {
            fake = std::make_unique<test::FakeSpeechService>(static_cast<test::FakeSpeechService::Mode>(mode));
            qputenv("SPEECHD_ADDRESS", fake->Address());
        } else {
            qputenv("SPEECHD_ADDRESS", "unix_socket:" + empty.filePath(QStringLiteral("absent.sock")).toLocal8Bit());
        }
        SpeechService service;
        Reports reports(service);
        // The window's thread keeps its pace while the service is waited for.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longestGap = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(20);
        service.Open(QString());
        QTRY_VERIFY_WITH_TIMEOUT(reports.Opened(), kWaitMs);
        QVERIFY2(reports.problem.startsWith(problem), qPrintable(reports.problem));
        QVERIFY(reports.voices.isEmpty());
        QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
        qunsetenv("SPEECHD_ADDRESS");
    }

    void messageDataEndsWithADotLineAndDoublesLeadingDots()
    {
        QCOMPARE(SsipConnection::MessageData(QStringLiteral("一\n.二\r\n三")), QByteArray("一\r\n..二\r\n三\r\n.\r\n"));
    }
};

QTEST_GUILESS_MAIN(SpeechServiceTest)
#include "tst_speech_service.moc"
