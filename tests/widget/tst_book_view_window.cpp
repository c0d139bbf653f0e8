// The text view inside the main window: it goes before the window's texts it shows without a
// copy, and nothing of another control is drawn below the status bar.
#include <QPointer>
#include <QtTest>

#include <memory>

#include "app/tform1.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

class BookViewWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;

private slots:
    void init()
    {
        folder_ = std::make_unique<ProgramFolder>();
        dialogs_ = std::make_unique<ScriptedDialogs>();
    }
    void cleanup()
    {
        dialogs_.reset();
        folder_.reset();
    }

    // The view shows BookText, ChapterText or RestoredText without a copy, so it must be gone
    // while they still live: while the window is still a TForm1, before its members go.
    void viewGoesBeforeTheTextsItShows_data()
    {
        QTest::addColumn<bool>("wholeBook");
        QTest::newRow("a chapter on show") << false;
        QTest::newRow("the whole book on show") << true;
    }
    void viewGoesBeforeTheTextsItShows()
    {
        QFETCH(bool, wholeBook);
        auto* form = new TForm1;
        const QString book = WriteFile(
            folder_->File(QStringLiteral("书.txt")),
            Gbk("书名\r\n第一章 起\r\n正文一。\r\n第二章 承\r\n正文二，写到最后足足超过三十个字符的结尾为止。\r\n"));
        form->OpenChosenBook(book);
        if (wholeBook) form->A3Click();
        QVERIFY(form->redt1()->Borrows(wholeBook ? form->BookText() : form->ChapterText()));
        bool formStillWhole = false;
        bool viewGone = false;
        QObject::connect(form->redt1(), &QObject::destroyed, [&] {
            viewGone = true;
            // During the window's own destructor it is still a TForm1; after it, the members
            // (the texts) are gone and only the widget base is left.
            formStillWhole = qobject_cast<TForm1*>(static_cast<QObject*>(form)) != nullptr;
        });
        delete form;
        QVERIFY(viewGone);
        QVERIFY2(formStillWhole, "the view outlived the window's texts");
    }

    // Below the status bar the window draws only its frame and background: no edge of another
    // control along the window's bottom.
    void nothingBelowTheStatusBar()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        const QImage image = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect bar(form.stat1()->mapTo(&form, QPoint(0, 0)), form.stat1()->size());
        const QRect frame(form.grp2()->mapTo(&form, QPoint(0, 0)), form.grp2()->size());
        QVERIFY(bar.bottom() < image.height() - 1);
        // Every row from below the bar to the window's bottom is one colour across the frame's
        // inside (its border lines and the background are; an edge or a divider is not).
        QStringList broken;
        for (int y = bar.bottom() + 1; y < image.height(); ++y) {
            const QRgb first = image.pixel(frame.left() + 4, y);
            for (int x = frame.left() + 4; x <= frame.right() - 4; ++x) {
                if (image.pixel(x, y) != first) {
                    broken << QStringLiteral("row %1 changes colour at x %2").arg(y).arg(x);
                    break;
                }
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
        // The window's last rows are its background, as between the frames.
        const QRgb background = image.pixel(2, frame.top() + frame.height() / 2);
        for (int y = frame.bottom() + 1; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    QFAIL(qPrintable(QStringLiteral("row %1 holds something at x %2").arg(y).arg(x)));
    }
};

QTEST_MAIN(BookViewWindowTest)
#include "tst_book_view_window.moc"
