// The first window: with no book open the view shows what to do and the last books opened, in
// the view's colours (a theme's too), and the hint goes when a book opens; a book's link opens
// it. 帮助 → 用户手册 (F1) hands the built guide to the desktop, or shows it in a window of its own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTextBrowser>

#include <memory>

#include "app/tform1.h"
#include "comfort/theme.h"
#include "places/first_window_hint.h"
#include "places/recent_books.h"
#include "platform/qtext.h"
#include "platform/shell_open.h"
#include "settings/appearance_widgets.h"
#include "settings/options.h"
#include "shell/user_guide.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {
// Pixels of a rows band [top, bottom) (fractions of the height) far from `background`.
int InkPixels(const QImage& image, double top, double bottom, const QColor& background)
{
    int ink = 0;
    for (int y = int(image.height() * top); y < int(image.height() * bottom); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                120)
                ++ink;
        }
    return ink;
}

// Of the pixels far from `background`, how many are near `color`.
int PixelsNear(const QImage& image, const QColor& color)
{
    int near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                40)
                ++near;
        }
    return near;
}
}  // namespace

class FirstWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    std::vector<QString> books;

    QImage View() const { return form->redt1()->viewport()->grab().toImage(); }

private slots:
    void init()
    {
        folder = std::make_unique<ProgramFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        // Four books read before, newest first: three of them are offered.
        books.clear();
        std::vector<RecentBook> recent;
        for (const char* name : {"甲书", "乙书", "丙书", "丁书"}) {
            const QString path = WriteFile(folder->File(QString::fromUtf8(name) + QStringLiteral(".txt")),
                                           Gbk("第一章 开端\r\n正文一行。\r\n第二章 继续\r\n正文又一行。\r\n"));
            books.push_back(path);
            recent.push_back({FileNameToGbk(path), 500});
        }
        SaveRecentBooks(OptionStore::ForRun(), recent);
        form = std::make_unique<TForm1>();
        form->resize(700, 520);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        form.reset();
        dialogs.reset();
        folder.reset();
    }

    void hintDrawnWithNoBookGoneWithOne()
    {
        FirstWindowHint* hint = form->firstWindowHint();
        QVERIFY(hint);
        QCOMPARE(hint->Books().size(), FirstWindowHint::kBooksShown);
        QCOMPARE(hint->Books()[0], books[0]);
        const QColor base = form->redt1()->palette().color(QPalette::Base);
        const QImage empty = View();
        // The middle of the empty view holds the hint; its top and bottom stay empty.
        QVERIFY2(InkPixels(empty, 0.3, 0.7, base) > 400, "no hint drawn in the middle of the view");
        QCOMPARE(InkPixels(empty, 0.0, 0.15, base), 0);

        dialogs->script.files.push_back(books[3]);
        form->Open1Click();
        QVERIFY(form->Book().IsOpen());
        const QImage open = View();
        // The book's four short lines stand at the top; the middle, where the hint was, is empty.
        QVERIFY(InkPixels(open, 0.0, 0.3, base) > 100);
        QCOMPARE(InkPixels(open, 0.4, 0.9, base), 0);
    }

    void hintTakesTheThemesColours()
    {
        ThemeColors night{ValueFromColor(QColor(20, 30, 60)), ValueFromColor(QColor(250, 220, 0)),
                          ValueFromColor(QColor(38, 79, 120)), true};
        ApplyTheme(form->Parts(), ThemeKind::Custom, night);
        QApplication::processEvents();
        const QImage image = View();
        const int background = PixelsNear(image, QColor(20, 30, 60));
        QVERIFY2(background > image.width() * image.height() / 2, "the view's background is not the theme's");
        // The hint's letters in the theme's text colour, not the window's default black.
        QVERIFY2(PixelsNear(image, QColor(250, 220, 0)) > 150, "the hint is not drawn in the theme's text colour");
        QCOMPARE(PixelsNear(image, QColor(0, 0, 0)), 0);
    }

    void aBooksLinkOpensIt()
    {
        FirstWindowHint* hint = form->firstWindowHint();
        (void)View();  // drawn once, so the links have their places
        const QRect link = hint->LinkArea(1);
        QVERIFY(!link.isEmpty());
        QTest::mouseClick(hint, Qt::LeftButton, {}, link.center());
        QVERIFY(form->Book().IsOpen());
        QCOMPARE(form->BookPath(), books[1]);
        QVERIFY(hint->isHidden());
    }

    void f1HandsTheGuideToTheDesktop()
    {
        std::vector<ShellOpenCall> calls;
        ShellOpen::SetRecorder(&calls);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form->redt1(), Qt::Key_F1);
        ShellOpen::SetRecorder(nullptr);
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].target, ShellTarget::Document);
        const QString file = calls[0].address.toLocalFile();
        QVERIFY2(file.endsWith(QStringLiteral("/zh/用户手册.html")), qPrintable(file));
        QFile page(file);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        QVERIFY(html.contains(QStringLiteral("快速上手")));
        QVERIFY(html.contains(QStringLiteral("以其他编码重新打开")));
        // The pictures it shows are beside it.
        const QDir folderOfPage = QFileInfo(file).dir();
        QVERIFY(QFileInfo::exists(folderOfPage.filePath(QStringLiteral("../images/reader-chapter.png"))));
    }

    void f1WithoutABrowserShowsTheGuidesWindow()
    {
        std::vector<ShellOpenCall> calls;
        ShellOpen::SetRecorder(&calls, false);
        form->userGuide()->Command()->trigger();
        ShellOpen::SetRecorder(nullptr);
        QCOMPARE(calls.size(), std::size_t(1));
        QTextBrowser* window = form->userGuide()->Window();
        QVERIFY(window && window->isVisible());
        QVERIFY(window->isWindow());
        QVERIFY(window->toPlainText().contains(QStringLiteral("快速上手")));
    }

    void guidePlaces()
    {
        const QStringList places = UserGuide::Places(QStringLiteral("/opt/reader/bin"));
        QCOMPARE(places.value(0), QStringLiteral("/opt/reader/share/doc/txtreader/zh/用户手册.html"));
        QCOMPARE(places.value(1), QStringLiteral("/opt/reader/docs/zh/用户手册.html"));
        QCOMPARE(places.value(2), QStringLiteral("/opt/reader/bin/docs/zh/用户手册.html"));
    }
};

QTEST_MAIN(FirstWindowTest)
#include "tst_first_window.moc"
