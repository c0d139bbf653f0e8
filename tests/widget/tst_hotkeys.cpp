// The global hot keys on a real X server (Xvfb, TXT_TEST_DISPLAY): registration, and a
// registration refused because another client holds the key.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

#include "platform/hotkeys.h"

using namespace txt;
Q_DECLARE_METATYPE(txt::HotKeyLayer)

class HotKeysTest : public QObject {
    Q_OBJECT

private slots:
    void layerChoice_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<HotKeyLayer>("layer");
        QTest::newRow("Wayland") << QStringLiteral("wayland") << HotKeyLayer::Portal;
        QTest::newRow("Wayland, EGL variant") << QStringLiteral("wayland-egl") << HotKeyLayer::Portal;
        QTest::newRow("X11, XWayland too") << QStringLiteral("xcb") << HotKeyLayer::X11;
        QTest::newRow("Windows") << QStringLiteral("windows") << HotKeyLayer::Windows;
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << HotKeyLayer::NoHotKeys;
        QTest::newRow("framebuffer") << QStringLiteral("eglfs") << HotKeyLayer::NoHotKeys;
        QTest::newRow("not a Wayland plugin") << QStringLiteral("waylandish") << HotKeyLayer::NoHotKeys;
    }

    void layerChoice()
    {
        QFETCH(QString, platform);
        QFETCH(HotKeyLayer, layer);
        QCOMPARE(ChooseHotKeyLayer(platform), layer);
    }

    void offscreenRegistrationFails()
    {
        if (QGuiApplication::platformName() != QStringLiteral("offscreen")) QSKIP("runs on the offscreen platform");
        QWidget window;
        auto keys = GlobalHotKeys::Create(&window);
        QCOMPARE(keys->Bind(0, kModControl, kVkLeft), HotKeyStatus::NotAvailable);
    }

    void x11GrabIsExclusive()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X server (TXT_TEST_DISPLAY)");
        QWidget window;
        auto keys = GlobalHotKeys::Create(&window);
        std::vector<std::pair<int, unsigned>> got;
        keys->SetHandler([&](int id, unsigned lParam) { got.emplace_back(id, lParam); });
        QVERIFY(keys->Register(0, kModControl, kVkLeft));
        QVERIFY(keys->Register(0xC000, kModControl, kVkRight));
        QVERIFY(!keys->Register(0, kModControl, kVkLeft));  // the same id twice

        // A second client cannot take a key this one holds.
        Display* other = XOpenDisplay(qgetenv("DISPLAY").constData());
        QVERIFY(other);
        auto otherKeys = [&] {
            // Grabs through a second connection; BadAccess comes back through the error handler.
            static bool refused;
            refused = false;
            auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
                if (e->error_code == BadAccess) refused = true;
                return 0;
            });
            XGrabKey(other, XKeysymToKeycode(other, XK_Right), ControlMask, DefaultRootWindow(other), True,
                     GrabModeAsync, GrabModeAsync);
            XSync(other, False);
            XSetErrorHandler(previous);
            return refused;
        };
        QVERIFY(otherKeys());

        // And the other way round: a key another client holds (as a second copy of the program
        // would find it) is not registered, and the registration says why.
        keys->Unregister(0);
        XGrabKey(other, XKeysymToKeycode(other, XK_Left), ControlMask | Mod2Mask, DefaultRootWindow(other), True,
                 GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        QCOMPARE(keys->Bind(0, kModControl, kVkLeft), HotKeyStatus::HeldByAnother);
        XUngrabKey(other, XKeysymToKeycode(other, XK_Left), ControlMask | Mod2Mask, DefaultRootWindow(other));
        XSync(other, False);
        QVERIFY(keys->Register(0, kModControl, kVkLeft));
        QCOMPARE(keys->Bind(7, kModControl, 0xFF), HotKeyStatus::NoSuchKey);  // no key is virtual key 255
        QVERIFY(keys->Register(8, kModAlt | kModShift, 0x22));                // any key a binding can name
        keys->Unregister(8);
        XCloseDisplay(other);
        keys->Unregister(0);
        keys->Unregister(0xC000);
        QVERIFY(got.empty());
    }
};

int main(int argc, char** argv)
{
    // With a test X server the X11 layer is tested for real; otherwise offscreen.
    const QByteArray display = qgetenv("TXT_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    HotKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hotkeys.moc"
