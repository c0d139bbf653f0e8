// The chapter keys on a Wayland desktop: the real main window on a real compositor (weston),
// its hot keys bound through the real xdg-desktop-portal frontend to a stand-in desktop
// backend, all on a private session bus (portal_session.py sets this up). The stand-in plays
// the desktop: it answers binds as told and "presses" bound shortcuts.
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <QTest>

#include "app/application.h"
#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/hotkeys.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// Five chapters, a preface before the first, a tail longer than thirty characters.
std::string BookBytes()
{
    std::string text = Gbk("书名\n作者\n");
    const char* numbers[] = {"一", "二", "三", "四", "五"};
    for (int i = 0; i < 5; ++i) {
        text += Gbk((std::string("第") + numbers[i] + "章 标题" + std::to_string(i + 1) + "\n").c_str());
        for (int r = 0; r < 10; ++r) text += Gbk(("第" + std::to_string(i + 1) + "章的正文。").c_str());
        text += "\n";
    }
    return text + Gbk("全书完，以下是结尾的三十多个字，为了让最后一章足够长。\n");
}

// Counts the portal's Activated signals as this process's connection receives them. The
// reader's layer hears the same messages on the same connection, so once this count has
// moved, the reader has had its turn at them too.
class ActivationCounter : public QObject {
    Q_OBJECT
public:
    ActivationCounter()
    {
        QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kShortcuts, QStringLiteral("Activated"),
                                              this, SLOT(Seen(QDBusMessage)));
        QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kShortcuts, QStringLiteral("Deactivated"),
                                              this, SLOT(Seen(QDBusMessage)));
    }
    int seen = 0;
public slots:
    void Seen(const QDBusMessage&) { ++seen; }
};

}  // namespace

class PortalHotKeysTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ActivationCounter> counter;
    QString book;
    QStringList earlierSessions;  // of the tests before this one

    static QString Setup() { return QString::fromLocal8Bit(qgetenv("TXT_PORTAL_SETUP")); }

    static QDBusMessage Control(const QString& method, const QList<QVariant>& arguments = {})
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString::fromLocal8Bit(qgetenv("TXT_STANDIN_NAME")), kPortalPath,
                                           QStringLiteral("org.txt.test.GlobalShortcutsStandIn"), method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call);
    }

    static QJsonObject Sessions()
    {
        const QDBusMessage reply = Control(QStringLiteral("State"));
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8())
            .object()
            .value(QStringLiteral("sessions"))
            .toObject();
    }

    // The sessions that clients on `bus` created, by handle.
    static QJsonObject SessionsOf(const QDBusConnection& bus)
    {
        const QString prefix = kPortalPath + QStringLiteral("/session/") +
                               bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) + QLatin1Char('/');
        QJsonObject mine;
        const QJsonObject all = Sessions();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.key().startsWith(prefix)) mine.insert(it.key(), it.value());
        }
        return mine;
    }

    // The session the reader created since the test began, once the stand-in has seen its bind.
    QString ReaderSession()
    {
        QString handle;
        const bool bound = QTest::qWaitFor(
            [&] {
                const QJsonObject mine = SessionsOf(QDBusConnection::sessionBus());
                for (auto it = mine.begin(); it != mine.end(); ++it) {
                    if (!earlierSessions.contains(it.key()) &&
                        !it.value().toObject().value(QStringLiteral("binds")).toArray().isEmpty())
                        handle = it.key();
                }
                return !handle.isEmpty();
            },
            10000);
        return bound ? handle : QString();
    }

    // Presses (or releases) a shortcut of a session and waits until this process has heard it.
    void Press(const QString& session, const char* shortcut, const char* method = "Activate")
    {
        const int before = counter->seen;
        Control(QString::fromLatin1(method), {session, QString::fromLatin1(shortcut)});
        QVERIFY(QTest::qWaitFor([&] { return counter->seen > before; }, 10000));
        QCoreApplication::processEvents();
    }

    void Open()
    {
        dialogs->script.files.push_back(book);
        form->Open1Click();
        QCOMPARE(form->cbb1()->count(), 5);
        QCOMPARE(form->cbb1()->currentIndex(), 0);
    }

    // Chapter k as the companion tool cuts it, with the view's CR LF line breaks.
    Text Chapter(int k)
    {
        QProcess txtbook;
        txtbook.start(QString::fromLocal8Bit(qgetenv("TXT_TXTBOOK")),
                      {QStringLiteral("chapter"), book, QString::number(k), QStringLiteral("--gbk")});
        if (!txtbook.waitForFinished(10000) || txtbook.exitCode() != 0) return "txtbook failed";
        QByteArray out = txtbook.readAllStandardOutput();
        out.replace("\r\n", "\n");
        out.replace("\n", "\r\n");
        return out.toStdString();
    }

    // A window that weston shows (exposed) and that draws something: more than one colour.
    static bool Drawn(QWidget* window, const char* name)
    {
        if (!QTest::qWaitForWindowExposed(window)) return false;
        QTest::qWait(50);
        const QImage image = window->grab().toImage();
        const QByteArray shots = qgetenv("TXT_SHOTS");  // a folder to look at them in
        if (!shots.isEmpty()) image.save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + QLatin1String(name));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
        }
        return colours.size() > 2;
    }

    void ShowsChapter(int k)
    {
        QCOMPARE(form->cbb1()->currentIndex(), k);
        QCOMPARE(form->ViewText(), Chapter(k));
    }

private slots:
    void initTestCase()
    {
        // The harness runs this on weston; the layer is chosen from the platform alone.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QCOMPARE(ChooseHotKeyLayer(QGuiApplication::platformName()), HotKeyLayer::Portal);
        counter = std::make_unique<ActivationCounter>();
    }

    void init()
    {
        if (Setup() == QLatin1String("standin")) {
            Control(QStringLiteral("SetBindAnswer"), {QStringLiteral("all")});
            Control(QStringLiteral("SetCreateAnswer"), {QStringLiteral("ok")});
            earlierSessions = Sessions().keys();
        }
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        book = WriteFile(folder->File(QStringLiteral("portalbook.txt")), BookBytes());
    }

    void cleanup()
    {
        form.reset();
        dialogs.reset();
        folder.reset();
    }

    void bindsBothKeysAndStepsChapters()
    {
        if (Setup() != QLatin1String("standin")) QSKIP("needs the stand-in desktop");
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));  // a native Wayland window, mapped

        const QString session = ReaderSession();
        QVERIFY(!session.isEmpty());
        const QJsonArray binds = SessionsOf(QDBusConnection::sessionBus())
                                     .value(session)
                                     .toObject()
                                     .value(QStringLiteral("binds"))
                                     .toArray();
        QCOMPARE(binds.size(), 3);
        const auto bind = [&](int i, const char* key) {
            return binds.at(i).toArray().at(1).toObject().value(QLatin1String(key)).toString();
        };
        QCOMPARE(binds.at(0).toArray().at(0).toString(), QStringLiteral("previous-chapter"));
        QCOMPARE(bind(0, "preferred_trigger"), QStringLiteral("CTRL+Left"));
        QCOMPARE(bind(0, "description"), QStringLiteral("上一章"));
        QCOMPARE(binds.at(1).toArray().at(0).toString(), QStringLiteral("next-chapter"));
        QCOMPARE(bind(1, "preferred_trigger"), QStringLiteral("CTRL+Right"));
        QCOMPARE(bind(1, "description"), QStringLiteral("下一章"));
        QCOMPARE(binds.at(2).toArray().at(0).toString(), QStringLiteral("boss-key"));
        QCOMPARE(bind(2, "preferred_trigger"), QStringLiteral("CTRL+ALT+b"));
        QCOMPARE(bind(2, "description"), QStringLiteral("老板键"));

        Open();
        // One step per press; the release (Deactivated) steps nothing.
        Press(session, "next-chapter");
        ShowsChapter(1);
        Press(session, "next-chapter", "Deactivate");
        Press(session, "next-chapter");
        Press(session, "next-chapter", "Deactivate");
        ShowsChapter(2);
        Press(session, "previous-chapter");
        ShowsChapter(1);

        // The user rebinds the key in the desktop's settings: it still means "next chapter".
        Control(QStringLiteral("Rebind"), {session, QStringLiteral("next-chapter"), QStringLiteral("LOGO+n")});
        Press(session, "next-chapter");
        ShowsChapter(2);

        // While a modal window of the reader is open, the keys work as well.
        bool steppedUnderModal = false;
        OnNextModal([&](QWidget* about) {
            Press(session, "next-chapter");
            steppedUnderModal = form->cbb1()->currentIndex() == 3;
            about->close();
        });
        form->A1Click();
        QVERIFY(steppedUnderModal);
        ShowsChapter(3);

        // The boss key takes the window off the screen and brings it back.
        Press(session, "boss-key");
        QVERIFY(!form->isVisible());
        Press(session, "next-chapter");  // the chapter keys still work meanwhile
        Press(session, "boss-key");
        QVERIFY(form->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        ShowsChapter(4);
        Press(session, "previous-chapter");
        ShowsChapter(3);

        // Hidden (as in the tray), the keys go on working, and the window stays hidden.
        form->hide();
        Press(session, "next-chapter");
        ShowsChapter(4);
        QVERIFY(!form->isVisible());
        QCOMPARE(dialogs->script.Count(DialogRecord::Kind::Message), 0);
    }

    void anotherClientsSessionDoesNotStep()
    {
        if (Setup() != QLatin1String("standin")) QSKIP("needs the stand-in desktop");
        form = std::make_unique<TForm1>();
        const QString session = ReaderSession();
        QVERIFY(!session.isEmpty());
        Open();

        // Another program with a session of its own on the same desktop.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(other.isConnected());
        QDBusMessage create =
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcuts, QStringLiteral("CreateSession"));
        create << QVariantMap{{QStringLiteral("handle_token"), QStringLiteral("other1")},
                              {QStringLiteral("session_handle_token"), QStringLiteral("other1")}};
        QCOMPARE(other.call(create).type(), QDBusMessage::ReplyMessage);
        QString otherSession;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QJsonObject theirs = SessionsOf(other);
                if (!theirs.isEmpty()) otherSession = theirs.begin().key();
                return !otherSession.isEmpty();
            },
            10000));
        QVERIFY(otherSession != session);

        // Its shortcut, even one with the reader's own id, is not the reader's.
        Press(otherSession, "next-chapter");
        ShowsChapter(0);
        Press(session, "next-chapter");
        ShowsChapter(1);
        Press(otherSession, "previous-chapter");
        ShowsChapter(1);
        // A shortcut id the reader never bound, in its own session: nothing.
        Press(session, "quit");
        ShowsChapter(1);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    void exitClosesTheSession()
    {
        if (Setup() != QLatin1String("standin")) QSKIP("needs the stand-in desktop");
        form = std::make_unique<TForm1>();
        const QString session = ReaderSession();
        QVERIFY(!session.isEmpty());
        form->Exit1Click();
        form.reset();  // the window's destruction releases the keys
        QVERIFY(QTest::qWaitFor(
            [&] {
                return SessionsOf(QDBusConnection::sessionBus())
                    .value(session)
                    .toObject()
                    .value(QStringLiteral("closed"))
                    .toBool();
            },
            10000));
    }

    void bindAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sessionKept");
        QTest::addColumn<bool>("previousWorks");
        QTest::addColumn<bool>("nextWorks");
        QTest::newRow("refused") << QStringLiteral("refuse") << false << false << false;
        QTest::newRow("cancelled by the user") << QStringLiteral("cancel") << false << false << false;
        QTest::newRow("neither key bound") << QStringLiteral("none") << true << false << false;
        QTest::newRow("only the first key bound") << QStringLiteral("first") << true << true << false;
    }

    void bindAnswers()
    {
        if (Setup() != QLatin1String("standin")) QSKIP("needs the stand-in desktop");
        QFETCH(QString, answer);
        QFETCH(bool, sessionKept);
        QFETCH(bool, previousWorks);
        QFETCH(bool, nextWorks);
        Control(QStringLiteral("SetBindAnswer"), {answer});
        form = std::make_unique<TForm1>();
        const QString session = ReaderSession();
        QVERIFY(!session.isEmpty());
        Open();
        form->cbb1()->setCurrentIndex(2);
        form->cbb1Select(2);  // the list still works
        ShowsChapter(2);
        QCOMPARE(dialogs->script.Count(DialogRecord::Kind::Message), 0);  // no word of the failure

        const auto closed = [&] {
            return SessionsOf(QDBusConnection::sessionBus())
                .value(session)
                .toObject()
                .value(QStringLiteral("closed"))
                .toBool();
        };
        if (!sessionKept) {
            // Nothing can be bound in it any more: the reader lets the session go.
            QVERIFY(QTest::qWaitFor(closed, 10000));
            return;
        }
        // A key the desktop did not bind is not registered: should it arrive anyway, nothing.
        Press(session, "next-chapter");
        ShowsChapter(nextWorks ? 3 : 2);
        Press(session, "previous-chapter");
        ShowsChapter(nextWorks ? (previousWorks ? 2 : 3) : (previousWorks ? 1 : 2));
        QVERIFY(!closed());
    }

    void unansweredPortalNeverBlocksTheWindow()
    {
        if (Setup() != QLatin1String("standin")) QSKIP("needs the stand-in desktop");
        // The frontend waits on its backend without a limit; this backend never answers.
        Control(QStringLiteral("SetCreateAnswer"), {QStringLiteral("never")});
        QElapsedTimer clock;
        clock.start();
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Open();
        form->cbb1()->setCurrentIndex(1);
        form->cbb1Select(1);
        ShowsChapter(1);
        form.reset();
        // A blocking call would sit here for D-Bus's 25-second default before giving up.
        QVERIFY2(clock.elapsed() < 10000, "the window waited on the portal");
    }

    void everyWindowOnWayland()
    {
        if (Setup() != QLatin1String("standin")) QSKIP("once is enough");
        form = std::make_unique<TForm1>();
        TForm3 form3(form.get());
        form->SetDownloadWindow(&form3);
        form->show();
        QVERIFY(Drawn(form.get(), "main.png"));
        Open();
        QVERIFY(Drawn(form.get(), "main-book.png"));
        form->D2Click();
        QVERIFY(Drawn(&form3, "download.png"));
        form3.hide();

        // The modal windows, Qt's own message box and file dialog among them (no script).
        bool aboutDrawn = false;
        OnNextModal([&](QWidget* about) {
            aboutDrawn = Drawn(about, "about.png");
            about->close();
        });
        form->A1Click();
        QVERIFY(aboutDrawn);

        dialogs.reset();
        form->redt1()->clear();
        bool boxDrawn = false;
        OnNextModal([&](QWidget* box) {
            boxDrawn = Drawn(box, "message.png");
            box->close();
        });
        form->Save1Click();  // nothing on show: "当前没有正文内容！"
        QVERIFY(boxDrawn);
        bool dialogDrawn = false;
        OnNextModal([&](QWidget* dialog) {
            dialogDrawn = Drawn(dialog, "open-dialog.png");
            dialog->close();
        });
        form->Open1Click();
        QVERIFY(dialogDrawn);
        form.reset();
    }

    void noShortcutsPortalFailsSilently()
    {
        if (Setup() == QLatin1String("standin")) QSKIP("needs a desktop without GlobalShortcuts");
        // Without a portal, or with one that has no GlobalShortcuts, start-up goes on, nothing
        // is reported, and the reader works as usual.
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Open();
        form->cbb1()->setCurrentIndex(4);
        form->cbb1Select(4);
        ShowsChapter(4);
        QTest::qWait(200);  // the failed call's error has come back by now
        QCOMPARE(int(dialogs->script.asked.size()), 1);
        const QDBusMessage introspect = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
            QStringLiteral("Introspect")));
        QVERIFY(!introspect.arguments().value(0).toString().contains(kShortcuts));
    }
};

int main(int argc, char** argv)
{
    ReaderApplication app(argc, argv);
    PortalHotKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portal_hotkeys.moc"
