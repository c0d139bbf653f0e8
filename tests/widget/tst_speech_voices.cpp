// The order the voices are offered in, whose first one is the default voice: the engine lists
// them in no fixed order, and the default must be the same Mandarin voice every time.
#include <QTest>

#include <algorithm>

#include "shell/speech_service.h"

using namespace txt;

class SpeechVoicesTest : public QObject {
    Q_OBJECT

private slots:
    void mandarinFirstThenOtherChineseThenTheRestWhateverTheEngineOrder()
    {
        // As speech-dispatcher's espeak-ng lists them (in part), Chinese marked as the host marks it.
        QList<QPair<QString, bool>> voices = {
            {QStringLiteral("Afrikaans"), false},
            {QStringLiteral("Afrikaans+Adam"), false},
            {QStringLiteral("Chinese (Cantonese)"), true},
            {QStringLiteral("Chinese (Mandarin, latin as Pinyin)"), true},
            {QStringLiteral("Chinese (Mandarin, latin as English)+Adam"), true},
            {QStringLiteral("Hakka Chinese"), true},
            {QStringLiteral("Chinese (Mandarin, latin as English)"), true},
            {QStringLiteral("English (Great Britain)"), false},
        };
        const QStringList expected = {
            QStringLiteral("Chinese (Mandarin, latin as English)"),
            QStringLiteral("Chinese (Mandarin, latin as Pinyin)"),
            QStringLiteral("Chinese (Cantonese)"),
            QStringLiteral("Hakka Chinese"),
            QStringLiteral("Chinese (Mandarin, latin as English)+Adam"),
            QStringLiteral("Afrikaans"),
            QStringLiteral("English (Great Britain)"),
        };
        // Every order the engine could give them in gives the same list.
        std::sort(voices.begin(), voices.end());
        do {
            QCOMPARE(OrderVoices(voices), expected);
        } while (std::next_permutation(voices.begin(), voices.end()));
        std::reverse(voices.begin(), voices.end());
        QCOMPARE(OrderVoices(voices), expected);
    }

    void mandarinIsKnownByNameOrLocaleTag()
    {
        for (const char* name : {"Chinese (Mandarin)", "cmn", "Microsoft Huihui zh-CN", "普通话女声"})
            QVERIFY2(IsMandarinVoiceName(QString::fromUtf8(name)), name);
        for (const char* name : {"Chinese (Cantonese)", "yue", "Microsoft Tracy zh-HK", "Hakka Chinese"})
            QVERIFY2(!IsMandarinVoiceName(QString::fromUtf8(name)), name);
    }
};

QTEST_GUILESS_MAIN(SpeechVoicesTest)
#include "tst_speech_voices.moc"
