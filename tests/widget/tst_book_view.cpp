// The reader's text view against the standard read-only text control holding the same text
// (tests/widget/standard_control.h): the text it gives back, where keys, clicks and drags put
// the caret and the selection, what goes to the clipboard, what is drawn, what a screen reader
// gets, and the same answers for a paragraph cut into pieces and for a text of 20 MB.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTranslator>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "book_text_samples.h"
#include "platform/codepage.h"
#include "reader/book_view.h"
#include "reader/line_index.h"
#include "reader/typesetting.h"
#include "standard_control.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// What the standard control's copy gives for its selection.
QString AsCopied(const QTextCursor& cursor)
{
    QString text = cursor.selectedText();
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2029 || u == 0x2028 || u == 0xFDD0 || u == 0xFDD1) c = QLatin1Char('\n');
        if (u == 0xA0) c = QLatin1Char(' ');
    }
    return text;
}

QString AsPlain(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() == 0xA0) c = QLatin1Char(' ');
        if (c.unicode() == 0x2028) c = QLatin1Char('\n');
    }
    return text;
}

struct Stroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};

const Stroke kMoves[] = {
    {Qt::Key_End, Qt::NoModifier, "End"},
    {Qt::Key_Home, Qt::NoModifier, "Home"},
    {Qt::Key_Right, Qt::NoModifier, "Right"},
    {Qt::Key_Left, Qt::NoModifier, "Left"},
    {Qt::Key_Down, Qt::NoModifier, "Down"},
    {Qt::Key_Up, Qt::NoModifier, "Up"},
    {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
    {Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home"},
    {Qt::Key_Right, Qt::ControlModifier, "Ctrl+Right"},
    {Qt::Key_Left, Qt::ControlModifier, "Ctrl+Left"},
    {Qt::Key_End, Qt::ShiftModifier, "Shift+End"},
    {Qt::Key_Home, Qt::ShiftModifier, "Shift+Home"},
    {Qt::Key_Right, Qt::ShiftModifier, "Shift+Right"},
    {Qt::Key_Down, Qt::ShiftModifier, "Shift+Down"},
    {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
    {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},
};

void Place(BookView& view, int anchor, int position)
{
    BookView::Cursor c;
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
}

void Place(QPlainTextEdit& edit, int anchor, int position)
{
    QTextCursor c(edit.document());
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
}

// A delay between mouse events (in their time stamps) that keeps two clicks from making a
// double-click.
constexpr int kApart = 1000;

QString Where(int anchor, int position)
{
    return QStringLiteral("%1..%2").arg(anchor).arg(position);
}

// A view of its own window, laid out and on screen.
std::unique_ptr<BookView> ShownView(std::string_view bytes, int width, int height = 160)
{
    auto view = std::make_unique<BookView>();
    view->resize(width, height);
    view->SetText(bytes);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) qWarning("the view was not exposed");
    // A window manager may take its time to give a window its size.
    if (!QTest::qWaitFor([&] { return view->size() == QSize(width, height); }))
        qWarning("the view did not get its size");
    return view;
}

// The standard control ready to compare with the view: the same size of text area (a window
// manager resizes a window when it gets round to it), and every paragraph laid out (it counts
// one it has not laid out yet as one line when it scrolls).
bool Settled(StandardControl& standard, const BookView& view)
{
    (void)QTest::qWaitFor(
        [&] { return standard.edit.viewport()->size() == view.viewport()->size(); });  // checked below
    QTextDocument* document = standard.edit.document();
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) document->documentLayout()->blockBoundingRect(b);
    QCoreApplication::processEvents();
    return standard.edit.viewport()->size() == view.viewport()->size();
}

// --- Pixels ---

const QColor kBase(250, 246, 220);
const QColor kText(170, 20, 20);
const QColor kHighlight(20, 60, 200);
const QColor kHighlightedText(255, 255, 255);

void Paint(BookView& view)
{
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, kBase);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Highlight, kHighlight);
    palette.setColor(QPalette::HighlightedText, kHighlightedText);
    view.setPalette(palette);
    QFont font = view.font();
    font.setPixelSize(24);
    font.setBold(true);
    view.setFont(font);
}

QImage Drawn(BookView& view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int Count(const QImage& image, const QColor& color, QRect area = {})
{
    if (area.isNull()) area = image.rect();
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == color.rgb() ? 1 : 0;
    return n;
}

// The smallest rectangle that holds every pixel of that colour.
QRect Extent(const QImage& image, const QColor& color)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color.rgb()) r |= QRect(x, y, 1, 1);
    return r;
}

// Sends a vertical wheel turn of `notches` (negative: towards the end) to the viewport.
void Wheel(QWidget* viewport, int notches)
{
    const QPoint at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

// The menu the widget opens on a right click: its visible entries and whether each is enabled;
// `choose` (if any) is triggered.
QList<QPair<QString, bool>> ContextMenu(QWidget* target, const QString& choose = {})
{
    QList<QPair<QString, bool>> entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            // Shown as the standard control shows it: the words, a tab, the shortcut.
            QString shown = a->text();
            if (!a->shortcut().isEmpty()) shown += QLatin1Char('\t') + a->shortcut().toString(QKeySequence::NativeText);
            entries.append({shown, a->isEnabled()});
            if (shown == choose) chosen = a;
        }
        menu->close();
        if (chosen) chosen->trigger();
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &event);
    return entries;
}

// The standard control's own entries for read-only text.
QList<QPair<QString, bool>> StandardMenu(QPlainTextEdit& edit)
{
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QList<QPair<QString, bool>> entries;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) entries.append({a->text(), a->isEnabled()});
    return entries;
}

// A sample in the view, 230 pixels wide, beside the standard control with the same text.
struct SideBySide {
    explicit SideBySide(const QByteArray& bytes)
        : view(ShownView(View(bytes), 230)), standard(Decoded(View(bytes)), *view)
    {
    }
    std::unique_ptr<BookView> view;
    StandardControl standard;
};

// A "bytes" column with a row for each sample text.
void AddSampleRows()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const Sample& s : Samples())
        QTest::addRow("%s", s.name) << QByteArray(s.bytes.data(), static_cast<qsizetype>(s.bytes.size()));
}

}  // namespace

class BookViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::clipboard()->clear(); }

    // --- The text and the caret keys, against the standard control ---

    void agreesWithStandardControl_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fontPixels");  // a font set after the text is shown; 0: none
        for (const Sample& s : Samples()) {
            const QByteArray bytes(s.bytes.data(), static_cast<qsizetype>(s.bytes.size()));
            for (int width : {90, 230, 520}) QTest::addRow("%s, %d px", s.name, width) << bytes << width << 0;
            if (s.bytes.size() > 200) QTest::addRow("%s, 230 px, 21 px font", s.name) << bytes << 230 << 21;
        }
    }
    void agreesWithStandardControl()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, fontPixels);
        auto view = ShownView(View(bytes), width);
        if (fontPixels) {
            QFont font = view->font();
            font.setPixelSize(fontPixels);
            view->setFont(font);
        }
        StandardControl standard(Decoded(View(bytes)), *view);
        QVERIFY(Settled(standard, *view));
        QPlainTextEdit& edit = standard.edit;
        const QString text = edit.toPlainText();

        QCOMPARE(view->toPlainText(), text);
        QCOMPARE(view->CharacterCount(), standard.CharacterCount());
        QCOMPARE(view->IsEmpty(), text.isEmpty());
        QCOMPARE(view->Text(0, static_cast<int>(text.size())), text);
        for (int a : Positions(text, 24))
            for (int b : Positions(text, 24))
                if (a < b) QCOMPARE(view->Text(a, b), text.mid(a, b - a));

        // Each key from each position: the caret and anchor go where the standard control's do.
        QStringList wrong;
        for (int p : Positions(text)) {
            for (const Stroke& key : kMoves) {
                const bool page = key.key == Qt::Key_PageDown || key.key == Qt::Key_PageUp;
                if (page) {
                    // A page depends on what is on screen: from the top of the text, with the
                    // caret on screen in both.
                    Place(*view, 0, 0);
                    Place(edit, 0, 0);
                }
                Place(*view, p, p);
                Place(edit, p, p);
                if (page &&
                    (view->TopParagraph() != 0 || view->TopLine() != 0 || edit.verticalScrollBar()->value() != 0))
                    continue;
                QTest::keyClick(view.get(), key.key, key.modifiers);
                QTest::keyClick(&edit, key.key, key.modifiers);
                const QTextCursor want = edit.textCursor();
                const BookView::Cursor got = view->textCursor();
                if (got.position() != want.position() || got.anchor() != want.anchor())
                    wrong << QStringLiteral("%1 from %2: %3, the standard control %4")
                                 .arg(QLatin1String(key.name))
                                 .arg(p)
                                 .arg(Where(got.anchor(), got.position()), Where(want.anchor(), want.position()));
            }
        }
        // The caret's rectangle where the standard control has it, for the lines on screen.
        for (int p : Positions(text, 60)) {
            Place(*view, 0, 0);
            Place(edit, 0, 0);
            Place(*view, p, p);
            Place(edit, p, p);
            // Lines that are on screen without scrolling (the two scroll differently).
            if (view->TopParagraph() != 0 || view->TopLine() != 0 || edit.verticalScrollBar()->value() != 0) continue;
            const QRect got = view->cursorRect();
            const QRect want = edit.cursorRect();
            if (std::abs(got.x() - want.x()) > 1 || got.top() != want.top() || got.height() != want.height())
                wrong << QStringLiteral("caret rectangle at %1: %2,%3 %4 high, the standard control %5,%6 %7 high")
                             .arg(p)
                             .arg(got.x())
                             .arg(got.y())
                             .arg(got.height())
                             .arg(want.x())
                             .arg(want.y())
                             .arg(want.height());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // Two Down presses keep the column the caret had, as in the standard control, and Page Down
    // followed by Page Up moves the caret a screen and back.
    void verticalMovesKeepTheColumn()
    {
        const std::string bytes = Samples()[10].bytes;  // long paragraphs
        auto view = ShownView(bytes, 230);
        StandardControl standard(Decoded(bytes), *view);
        QVERIFY(Settled(standard, *view));
        QStringList wrong;
        for (int p : Positions(standard.edit.toPlainText(), 40)) {
            Place(*view, p, p);
            Place(standard.edit, p, p);
            for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
                QTest::keyClick(view.get(), key);
                QTest::keyClick(&standard.edit, key);
            }
            if (view->textCursor().position() != standard.edit.textCursor().position())
                wrong << QStringLiteral("from %1: %2, the standard control %3")
                             .arg(p)
                             .arg(view->textCursor().position())
                             .arg(standard.edit.textCursor().position());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));

        // Page after page down and back up, from a column inside the first line: the caret goes
        // where the standard control's goes, and no line goes unseen.
        for (int width : {90, 230}) {
            view->resize(width, view->height());
            QTRY_COMPARE(view->width(), width);
            StandardControl paged(Decoded(bytes), *view);
            QVERIFY(Settled(paged, *view));
            Place(*view, 3, 3);
            Place(paged.edit, 3, 3);
            QStringList pages;
            for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp,
                                Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_PageUp}) {
                QTest::keyClick(view.get(), key);
                QTest::keyClick(&paged.edit, key);
                pages << QStringLiteral("%1/%2")
                             .arg(view->textCursor().position())
                             .arg(paged.edit.textCursor().position());
                const QPoint corner(BookView::kMargin + 1, BookView::kMargin + 1);
                if (view->textCursor().position() != paged.edit.textCursor().position() ||
                    view->PositionAt(corner) != paged.edit.cursorForPosition(corner).position())
                    wrong << QStringLiteral("%1 px, pages %2").arg(width).arg(pages.join(QLatin1Char(' ')));
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 4).join(QLatin1Char('\n'))));

        Place(*view, 0, 0);
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        const int down = view->textCursor().position();
        QVERIFY(down > 0);
        QVERIFY(view->CursorRect(down).isValid());  // the caret's line is on screen
        QTest::keyClick(view.get(), Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(view->textCursor().anchor(), down);
        QVERIFY(view->textCursor().position() > down);
        QTest::keyClick(view.get(), Qt::Key_PageUp, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_PageUp, Qt::ShiftModifier);
        QCOMPARE(view->textCursor().anchor(), down);
        QCOMPARE(view->textCursor().position(), 0);
        QCOMPARE(view->TopParagraph(), 0);
        QCOMPARE(view->TopLine(), 0);
    }

    // --- Selection and copy ---

    void keyboardSelectionCopiesTheStandardText_data() { AddSampleRows(); }
    void keyboardSelectionCopiesTheStandardText()
    {
        QFETCH(QByteArray, bytes);
        SideBySide both(bytes);
        auto& [view, standard] = both;
        QVERIFY(Settled(standard, *view));
        QPlainTextEdit& edit = standard.edit;
        QClipboard* clipboard = QGuiApplication::clipboard();
        const std::vector<std::vector<Stroke>> sequences = {
            {{Qt::Key_Right, Qt::ShiftModifier, ""},
             {Qt::Key_Right, Qt::ShiftModifier, ""},
             {Qt::Key_Right, Qt::ShiftModifier, ""}},
            {{Qt::Key_Left, Qt::ShiftModifier, ""}, {Qt::Key_Left, Qt::ShiftModifier, ""}},
            {{Qt::Key_End, Qt::ShiftModifier, ""}},
            {{Qt::Key_Home, Qt::ShiftModifier, ""}},
            {{Qt::Key_Down, Qt::ShiftModifier, ""},
             {Qt::Key_Down, Qt::ShiftModifier, ""},
             {Qt::Key_End, Qt::ShiftModifier, ""}},
            {{Qt::Key_Up, Qt::ShiftModifier, ""}},
            {{Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, ""}},
            {{Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, ""}},
            {{Qt::Key_A, Qt::ControlModifier, ""}},
        };
        QStringList wrong;
        for (int p : Positions(edit.toPlainText(), 30)) {
            for (std::size_t s = 0; s < sequences.size(); ++s) {
                Place(*view, p, p);
                Place(edit, p, p);
                for (const Stroke& key : sequences[s]) {
                    QTest::keyClick(view.get(), key.key, key.modifiers);
                    QTest::keyClick(&edit, key.key, key.modifiers);
                }
                const QTextCursor want = edit.textCursor();
                const BookView::Cursor got = view->textCursor();
                clipboard->setText(QStringLiteral("(before)"));
                QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
                const QString copied = clipboard->text();
                clipboard->setText(QStringLiteral("(before)"));
                QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
                const QString standardCopied = clipboard->text();
                if (got.anchor() != want.anchor() || got.position() != want.position() ||
                    view->SelectedText() != AsCopied(want) || copied != standardCopied)
                    wrong << QStringLiteral("keys %1 from %2: %3 %4 copied %5; the standard control %6 %7 copied %8")
                                 .arg(s)
                                 .arg(p)
                                 .arg(Where(got.anchor(), got.position()), view->SelectedText().toHtmlEscaped(),
                                      copied.toHtmlEscaped(), Where(want.anchor(), want.position()),
                                      AsCopied(want).toHtmlEscaped(), standardCopied.toHtmlEscaped());
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 8).join(QLatin1Char('\n'))));
    }

    void selectAllTakesTheWholeText()
    {
        const std::string bytes = Gbk("甲\r\n乙丙\r\n");
        auto view = ShownView(bytes, 200);
        QSignalSpy selection(view.get(), &BookView::selectionChanged);
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view->textCursor().selectionStart(), 0);
        QCOMPARE(view->textCursor().selectionEnd(), 5);
        QCOMPARE(view->SelectedText(), QStringLiteral("甲\n乙丙\n"));
        QCOMPARE(selection.count(), 1);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("甲\n乙丙\n"));
    }

    // Selecting everything leaves the text where it is (a whole book is not thrown to its last
    // page), by the key and by the menu, as in the standard control.
    void selectAllKeepsThePlace()
    {
        QString text;
        for (int i = 0; i < 300; ++i) text += QStringLiteral("第%1行文字\r\n").arg(i);
        auto view = ShownView(Bytes(text), 230);
        StandardControl standard(*view);
        QVERIFY(Settled(standard, *view));
        for (int step = 0; step < 2; ++step) {
            QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);  // one line down
            QTest::keyClick(&standard.edit, Qt::Key_Down, Qt::ControlModifier);
            const int top = view->TopParagraph();
            const int bar = view->verticalScrollBar()->value();
            if (step == 0) {
                QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(&standard.edit, Qt::Key_A, Qt::ControlModifier);
            } else {
                ContextMenu(view->viewport(), StandardMenu(standard.edit).value(1).first);
            }
            QCOMPARE(view->textCursor().selectionEnd() - view->textCursor().selectionStart(),
                     standard.CharacterCount() - 1);
            QCOMPARE(view->TopParagraph(), top);
            QCOMPARE(view->verticalScrollBar()->value(), bar);
            QCOMPARE(view->TopParagraph(), standard.edit.verticalScrollBar()->value());
        }
    }

    // A selection made with the keyboard goes to the primary selection, as a mouse selection
    // does (where the system has one: X11).
    void keyboardSelectionReachesThePrimarySelection_data()
    {
        QTest::addColumn<QKeySequence>("keys");  // pressed in turn
        QTest::addRow("Shift+Right x3") << QKeySequence(Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right,
                                                        Qt::SHIFT | Qt::Key_Right);
        QTest::addRow("Shift+Down, Shift+End") << QKeySequence(Qt::SHIFT | Qt::Key_Down, Qt::SHIFT | Qt::Key_End);
        QTest::addRow("Ctrl+Shift+End") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_End);
        QTest::addRow("Shift+PageDown") << QKeySequence(Qt::SHIFT | Qt::Key_PageDown);
        QTest::addRow("Ctrl+A") << QKeySequence(Qt::CTRL | Qt::Key_A);
    }
    void keyboardSelectionReachesThePrimarySelection()
    {
        QFETCH(QKeySequence, keys);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection()) QSKIP("no primary selection on this platform");
        const std::string bytes = Gbk("第一行 words here\r\n\r\n第三行文字\r\n末行");
        auto view = ShownView(bytes, 230);
        StandardControl standard(*view);
        QVERIFY(Settled(standard, *view));
        QString got[2];
        QWidget* targets[2] = {view.get(), &standard.edit};
        for (int i = 0; i < 2; ++i) {
            Place(*view, 2, 2);
            Place(standard.edit, 2, 2);
            clipboard->setText(QStringLiteral("(before)"), QClipboard::Selection);
            QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("(before)"));
            QTest::keySequence(targets[i], keys);
            QTRY_VERIFY(clipboard->text(QClipboard::Selection) != QStringLiteral("(before)"));
            got[i] = clipboard->text(QClipboard::Selection);
            if (i == 0) QCOMPARE(got[0], view->SelectedText());
        }
        QCOMPARE(got[0], got[1]);
    }

    // Clicks, Shift+clicks, drags and double-clicks select what the standard control selects.
    void mouseSelectsAsTheStandardControl_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const char* name : {"long paragraphs", "blanks at wrap points", "beyond the bmp", "tabs", "crlf"})
            for (const Sample& s : Samples())
                if (qstrcmp(s.name, name) == 0)
                    QTest::addRow("%s", s.name) << QByteArray(s.bytes.data(), static_cast<qsizetype>(s.bytes.size()));
    }
    void mouseSelectsAsTheStandardControl()
    {
        QFETCH(QByteArray, bytes);
        SideBySide both(bytes);
        auto& [view, standard] = both;
        QVERIFY(Settled(standard, *view));
        QPlainTextEdit& edit = standard.edit;
        QWidget* v = view->viewport();
        QWidget* e = edit.viewport();
        QCOMPARE(v->size(), e->size());
        QStringList wrong;
        auto compare = [&](const QString& what) {
            const QTextCursor want = edit.textCursor();
            const BookView::Cursor got = view->textCursor();
            if (got.anchor() != want.anchor() || got.position() != want.position())
                wrong << QStringLiteral("%1: %2, the standard control %3")
                             .arg(what, Where(got.anchor(), got.position()), Where(want.anchor(), want.position()));
        };
        std::vector<QPoint> points;
        for (int y = 1; y < v->height(); y += 9)
            for (int x = 0; x < v->width(); x += 11) points.emplace_back(x, y);
        for (const QPoint& at : points) {
            QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, at, kApart);
            QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, at, kApart);
            compare(QStringLiteral("click at %1,%2").arg(at.x()).arg(at.y()));
        }
        // Shift+click from the last click, and drags between points far apart.
        for (std::size_t i = 0; i + 7 < points.size(); i += 7) {
            const QPoint a = points[i], b = points[points.size() - 1 - i];
            QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, a, kApart);
            QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, a, kApart);
            QTest::mouseClick(v, Qt::LeftButton, Qt::ShiftModifier, b, kApart);
            QTest::mouseClick(e, Qt::LeftButton, Qt::ShiftModifier, b, kApart);
            compare(QStringLiteral("shift+click %1,%2 to %3,%4").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y()));
            // A press inside a selection starts the standard control's drag and drop, which the
            // view does not have: the drag below starts with no selection.
            QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, a, kApart);
            QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, a, kApart);
            for (QWidget* w : {v, e}) {
                QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, b, kApart);
                QTest::mouseMove(w, (a + b) / 2);
                QTest::mouseMove(w, a);
                QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, a);
            }
            compare(QStringLiteral("drag %1,%2 to %3,%4").arg(b.x()).arg(b.y()).arg(a.x()).arg(a.y()));
        }
        // Double-clicks select a word.
        for (std::size_t i = 0; i < points.size(); i += 3) {
            QTest::mouseDClick(v, Qt::LeftButton, Qt::NoModifier, points[i], kApart);
            QTest::mouseDClick(e, Qt::LeftButton, Qt::NoModifier, points[i], kApart);
            compare(QStringLiteral("double-click at %1,%2").arg(points[i].x()).arg(points[i].y()));
            // The word goes to the primary selection where the system has one (X11).
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard->supportsSelection() && view->textCursor().hasSelection() &&
                clipboard->text(QClipboard::Selection) != view->SelectedText())
                wrong << QStringLiteral("primary selection after a double-click at %1,%2: %3")
                             .arg(points[i].x())
                             .arg(points[i].y())
                             .arg(clipboard->text(QClipboard::Selection));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // A triple-click selects the paragraph with its line break; a drag after a double-click goes
    // by words, after a triple-click by paragraphs; each as in the standard control.
    void multipleClicksSelectAsTheStandardControl_data() { mouseSelectsAsTheStandardControl_data(); }
    void multipleClicksSelectAsTheStandardControl()
    {
        QFETCH(QByteArray, bytes);
        // Tall enough that nothing scrolls: what is compared is the selection, not scrolling.
        auto view = ShownView(View(bytes), 230, 480);
        StandardControl standard(Decoded(View(bytes)), *view);
        QVERIFY(Settled(standard, *view));
        QPlainTextEdit& edit = standard.edit;
        QWidget* widgets[2] = {view->viewport(), edit.viewport()};
        QStringList wrong;
        auto compare = [&](const QString& what) {
            const QTextCursor want = edit.textCursor();
            const BookView::Cursor got = view->textCursor();
            if (got.anchor() != want.anchor() || got.position() != want.position())
                wrong << QStringLiteral("%1: %2, the standard control %3")
                             .arg(what, Where(got.anchor(), got.position()), Where(want.anchor(), want.position()));
        };
        // Two or three clicks at one point; with `to`, the last press drags there.
        auto clicks = [&](QWidget* w, QPoint at, int count, std::optional<QPoint> to) {
            // A press inside a selection starts the standard control's drag and drop, which the
            // view does not have: each try starts with no selection, at the top.
            if (w == view->viewport()) Place(*view, 0, 0);
            if (w == edit.viewport()) Place(edit, 0, 0);
            QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at, kApart);
            QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
            if (count == 3) {
                QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
            }
            if (to) {
                QTest::mouseMove(w, (at + *to) / 2);
                QTest::mouseMove(w, *to);
            }
            QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to.value_or(at));
        };
        // Points in the middle of characters' lines, a few characters apart (where a point
        // between two lines falls is the single clicks' matter).
        std::vector<QPoint> points;
        for (int p : Positions(edit.toPlainText(), 24)) {
            const QRect caret = view->CursorRect(p);
            if (!caret.isValid() || caret.bottom() >= widgets[0]->height()) continue;
            const QPoint at(caret.x() + 3, caret.center().y());
            if (points.empty() || (at - points.back()).manhattanLength() > 12) points.push_back(at);
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QPoint at = points[i];
            const QPoint far = points[points.size() - 1 - i];
            for (QWidget* w : widgets) clicks(w, at, 3, std::nullopt);
            compare(QStringLiteral("triple-click at %1,%2").arg(at.x()).arg(at.y()));
            for (int count : {3, 2}) {  // a double-click last: its third-click time runs on
                for (QWidget* w : widgets) clicks(w, at, count, far);
                compare(QStringLiteral("%1 clicks at %2,%3 dragged to %4,%5")
                            .arg(count)
                            .arg(at.x())
                            .arg(at.y())
                            .arg(far.x())
                            .arg(far.y()));
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // A drag below the view scrolls it and keeps selecting; the mouse selection goes to the
    // primary selection where the system has one.
    void dragBelowTheViewScrollsAndSelects()
    {
        QString text;
        for (int i = 0; i < 80; ++i) text += QStringLiteral("第%1行\r\n").arg(i);
        auto view = ShownView(Bytes(text), 230);
        QWidget* v = view->viewport();
        const int lastShown = view->PositionAt(QPoint(v->width() - 1, v->height() - 1));
        QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseMove(v, QPoint(40, v->height() / 2));
        QTest::mouseMove(v, QPoint(40, v->height() + 40));
        QTRY_VERIFY(view->TopParagraph() >= 6);
        QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(40, v->height() + 40));
        const int top = view->TopParagraph();
        QTest::qWait(200);
        QCOMPARE(view->TopParagraph(), top);  // the scrolling stops with the button
        const BookView::Cursor c = view->textCursor();
        QCOMPARE(c.anchor(), 0);
        QVERIFY(c.position() > lastShown);
        QVERIFY(view->CursorRect(c.position()).isValid());
        QCOMPARE(view->SelectedText(), view->toPlainText().left(c.position()));
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) QCOMPARE(clipboard->text(QClipboard::Selection), view->SelectedText());
    }

    // The context menu has the standard control's entries in its (translated) words, and they act.
    void contextMenuIsTheStandardOne()
    {
        QTranslator translator;
        const bool chinese =
            translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (chinese) QCoreApplication::installTranslator(&translator);
        const std::string bytes = Gbk("甲乙丙\r\n丁");
        auto view = ShownView(bytes, 200);
        StandardControl standard(Decoded(bytes), *view);
        QVERIFY(Settled(standard, *view));

        QCOMPARE(ContextMenu(view->viewport()), StandardMenu(standard.edit));
        const QString selectAll = StandardMenu(standard.edit).value(1).first;
        ContextMenu(view->viewport(), selectAll);
        QCOMPARE(view->textCursor().selectionEnd() - view->textCursor().selectionStart(), 5);

        standard.edit.selectAll();
        const QString copy = StandardMenu(standard.edit).value(0).first;
        QCOMPARE(ContextMenu(view->viewport()), StandardMenu(standard.edit));
        QGuiApplication::clipboard()->clear();
        ContextMenu(view->viewport(), copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("甲乙丙\n丁"));
        if (chinese) {
            QVERIFY2(!copy.contains(QLatin1String("Copy")), qPrintable(copy));
            QVERIFY2(!selectAll.contains(QLatin1String("Select")), qPrintable(selectAll));
            QCoreApplication::removeTranslator(&translator);
        }
    }

    // --- What is drawn ---

    void drawsTextAndSelectionInThePaletteColours()
    {
        auto view = ShownView(Gbk("墨影 MW 墨影\r\n第二行"), 300);
        Paint(*view);
        view->clearFocus();
        QImage image = Drawn(*view);
        const int area = image.width() * image.height();
        QVERIFY2(Count(image, kBase) * 10 > area * 8, "the background is the Base colour");
        QVERIFY2(Count(image, kText) > 40, "the text is drawn in the Text colour");
        QCOMPARE(Count(image, kHighlight), 0);
        const QRect text = Extent(image, kText);
        QVERIFY(text.top() >= BookView::kMargin);
        QVERIFY(text.left() >= BookView::kMargin);

        // The first line selected: the highlight behind it, the second line as before.
        Place(*view, 0, 8);
        image = Drawn(*view);
        const QRect highlight = Extent(image, kHighlight);
        QVERIFY2(Count(image, kHighlight) > 200, "a selection is drawn in the Highlight colour");
        QVERIFY(Count(image, kHighlightedText, highlight) > 20);
        QVERIFY(view->CursorRect(9).isValid());
        QVERIFY(highlight.bottom() < view->CursorRect(9).top());  // the second line is not selected
        QVERIFY(Count(image, kText) > 20);                        // the second line

        // A palette change is drawn at once.
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, QColor(10, 30, 10));
        view->setPalette(palette);
        QVERIFY(Count(Drawn(*view), QColor(10, 30, 10)) * 10 > area * 7);
    }

    // Line breaks in a selection are drawn selected, an empty line as a selected blank, as the
    // standard control draws them.
    void selectedLineBreaksAreDrawn()
    {
        const std::string bytes = Gbk("甲乙\r\n\r\n\r\n丙丁");
        auto view = ShownView(bytes, 300);
        Paint(*view);
        StandardControl standard(*view);
        standard.edit.setPalette(view->palette());
        QVERIFY(Settled(standard, *view));
        view->clearFocus();
        standard.edit.clearFocus();
        Place(*view, 0, 6);
        Place(standard.edit, 0, 6);
        const QImage mine = Drawn(*view);
        const QImage theirs = standard.edit.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int position : {3, 4}) {  // the two empty lines
            const QRect line = view->CursorRect(position);
            QVERIFY(line.isValid());
            QTextCursor at(standard.edit.document());
            at.setPosition(position);
            const QRect band(0, line.top(), mine.width(), line.height());
            QCOMPARE(standard.edit.cursorRect(at).top(), line.top());
            const int drawn = Count(mine, kHighlight, band);
            QVERIFY2(drawn > 0, qPrintable(QStringLiteral("the empty line at %1 is not drawn selected").arg(position)));
            QCOMPARE(drawn, Count(theirs, kHighlight, band));
        }
        // The break after the last selected line's text too, and nothing after the selection.
        QCOMPARE(Count(mine, kHighlight), Count(theirs, kHighlight));
    }

    void caretBlinksWhileFocused()
    {
        auto view = ShownView({}, 200);
        Paint(*view);
        view->activateWindow();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        const QRect caret = view->cursorRect().adjusted(-1, 0, 1, 0);
        QVERIFY(caret.isValid());
        // The caret inverts what is under it, as the standard control's does.
        const QColor inverted(255 - kBase.red(), 255 - kBase.green(), 255 - kBase.blue());
        QTRY_VERIFY(Count(Drawn(*view), inverted, caret) > 10);
        QTRY_COMPARE(Count(Drawn(*view), inverted, caret), 0);
        QTRY_VERIFY(Count(Drawn(*view), inverted, caret) > 10);
        view->clearFocus();
        QTRY_COMPARE(Count(Drawn(*view), inverted), 0);
        QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
        QCOMPARE(Count(Drawn(*view), inverted), 0);  // no caret without the focus
    }

    // Scrolled to the end by keys, wheel or scroll bar, the last line is drawn and the first is
    // not; back at the top, the first line is.
    void scrollingShowsTheEnd_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addRow("short last paragraph") << QStringLiteral("末行末行末行末");
        QTest::addRow("last paragraph longer than the view")
            << Repeat(QStringLiteral("末行"), 90) + QStringLiteral("终");
    }
    void scrollingShowsTheEnd()
    {
        QFETCH(QString, last);
        const QString text = QStringLiteral("甲") + Repeat(QStringLiteral("\r\n"), 40) + last;
        auto view = ShownView(Bytes(text), 320, 200);
        Paint(*view);
        view->clearFocus();
        const int lineHeight = QFontMetrics(view->font()).lineSpacing();
        const int height = view->viewport()->height();
        const QImage top = Drawn(*view);
        const QRect first = Extent(top, kText);
        QVERIFY(first.isValid());
        QVERIFY(first.bottom() < BookView::kMargin + lineHeight + 2);
        QVERIFY(first.width() < 40);  // one character

        QImage end;
        auto showsTheEnd = [&](const char* how) {
            const QImage image = Drawn(*view);
            end = image;
            const QRect drawn = Extent(image, kText);
            QVERIFY2(drawn.isValid(), how);
            QVERIFY2(drawn.bottom() >= height - lineHeight - 4, how);  // the last line at the bottom
            QVERIFY2(drawn.width() > 80, how);                         // not the first line
            QVERIFY2(view->CursorRect(static_cast<int>(text.size()) - 40).isValid(), how);
        };

        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        showsTheEnd("Ctrl+End");
        if (QTest::currentTestFailed()) return;
        const QImage atEnd = end;
        view->verticalScrollBar()->setValue(0);
        QCOMPARE(Drawn(*view), top);
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(bar->maximum() > 0);
        showsTheEnd("scroll bar at its maximum");
        if (QTest::currentTestFailed()) return;
        bar->setValue(0);
        QCOMPARE(Drawn(*view), top);
        for (int i = 0; i < 100; ++i) Wheel(view->viewport(), -1);
        QCOMPARE(Drawn(*view), atEnd);
        QCOMPARE(bar->value(), bar->maximum());
        for (int i = 0; i < 100; ++i) Wheel(view->viewport(), 1);
        QCOMPARE(Drawn(*view), top);
        QCOMPARE(bar->value(), 0);
    }

    // One wheel notch scrolls as many lines as the standard control does.
    // Ctrl+Down and Ctrl+Up scroll a line and leave the caret, as in the standard control.
    void ctrlArrowsScrollALine()
    {
        QString text;
        for (int i = 0; i < 60; ++i) text += QStringLiteral("第%1行，山高水长云起风生山高水长云起风生\r\n").arg(i);
        auto view = ShownView(Bytes(text), 230);
        StandardControl standard(*view);
        QVERIFY(Settled(standard, *view));
        QPlainTextEdit& edit = standard.edit;
        Place(*view, 5, 5);
        Place(edit, 5, 5);
        const QPoint topLeft(BookView::kMargin + 1, BookView::kMargin + 1);
        const auto press = [&](Qt::Key key, int times) {
            for (int i = 0; i < times; ++i) {
                QTest::keyClick(view.get(), key, Qt::ControlModifier);
                QTest::keyClick(&edit, key, Qt::ControlModifier);
            }
            QCOMPARE(view->textCursor().position(), 5);
            QCOMPARE(edit.textCursor().position(), 5);
            QCOMPARE(view->PositionAt(QPoint(1, 1)), edit.cursorForPosition(QPoint(1, 1)).position());
        };
        press(Qt::Key_Down, 3);
        QVERIFY(view->PositionAt(topLeft) > 0);
        press(Qt::Key_Up, 1);
        press(Qt::Key_Up, 4);
        QCOMPARE(view->PositionAt(topLeft), 0);
    }

    // The Menu key opens the context menu at the caret, not in the middle of the view.
    void menuKeyOpensTheMenuAtTheCaret()
    {
        QString text;
        for (int i = 0; i < 40; ++i) text += QStringLiteral("第%1行\r\n").arg(i);
        auto view = ShownView(Bytes(text), 300, 300);
        view->activateWindow();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        const int last = view->PositionAt(QPoint(200, view->viewport()->height() - 12));
        Place(*view, last, last);
        const QRect caret = view->cursorRect();
        QVERIFY(caret.isValid());
        QPoint opened(-1, -1);
        QTimer::singleShot(0, [&] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                opened = menu->pos();
                menu->close();
            }
        });
        // What the window system gives the focused window for the Menu key.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QCoreApplication::sendEvent(view->windowHandle(), &key);
        const QPoint want = view->viewport()->mapToGlobal(caret.center());
        QVERIFY2((opened - want).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("the menu opened at %1,%2; the caret is at %3,%4")
                                .arg(opened.x())
                                .arg(opened.y())
                                .arg(want.x())
                                .arg(want.y())));
    }

    void wheelScrollsLikeTheStandardControl()
    {
        const std::string bytes = Samples()[10].bytes;  // long paragraphs
        auto view = ShownView(bytes, 230);
        StandardControl standard(Decoded(bytes), *view);
        QVERIFY(Settled(standard, *view));
        for (int notches : {1, 2, 1}) {
            Wheel(view->viewport(), -notches);
            Wheel(standard.edit.viewport(), -notches);
            const QPoint corner(BookView::kMargin + 1, 2);
            QCOMPARE(view->PositionAt(corner), standard.edit.cursorForPosition(corner).position());
        }
    }

    // The scroll bar's arrows and a click beside its handle scroll by a line and by a page, as
    // the standard control's do, though the bar counts paragraphs of many lines.
    void scrollBarStepsLikeTheStandardControl()
    {
        const std::string bytes = Samples()[10].bytes;  // long paragraphs
        auto view = ShownView(bytes, 230);
        StandardControl standard(Decoded(bytes), *view);
        QVERIFY(Settled(standard, *view));
        const QPoint corner(BookView::kMargin + 1, BookView::kMargin + 1);
        QStringList steps;
        for (auto action : {QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepAdd,
                            QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepAdd,
                            QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderPageStepSub,
                            QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepSub}) {
            view->verticalScrollBar()->triggerAction(action);
            standard.edit.verticalScrollBar()->triggerAction(action);
            steps << QStringLiteral("%1/%2")
                         .arg(view->PositionAt(corner))
                         .arg(standard.edit.cursorForPosition(corner).position());
            QVERIFY2(view->PositionAt(corner) == standard.edit.cursorForPosition(corner).position(),
                     qPrintable(steps.join(QLatin1Char(' '))));
        }
        // Space and Shift+Space page the same way in read-only text, and leave the caret.
        Place(*view, 5, 5);
        Place(standard.edit, 5, 5);
        view->verticalScrollBar()->setValue(0);
        standard.edit.verticalScrollBar()->setValue(0);
        for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier}) {
            QTest::keyClick(view.get(), Qt::Key_Space, modifiers);
            QTest::keyClick(&standard.edit, Qt::Key_Space, modifiers);
            QCOMPARE(view->PositionAt(corner), standard.edit.cursorForPosition(corner).position());
            QCOMPARE(view->textCursor().position(), 5);
        }
        QVERIFY(view->PositionAt(corner) > 100);
    }

    // A drag after a double-click goes by whole words wherever the typesetting puts the text:
    // behind a left margin, centred in a narrower column, after the uniform indent.
    void wordDragFollowsTheTypesetting_data()
    {
        QTest::addColumn<int>("leftMargin");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<bool>("indent");
        QTest::newRow("left margin") << 120 << 0 << false;
        QTest::newRow("centred column") << 0 << 330 << false;
        QTest::newRow("uniform indent") << 0 << 0 << true;
        QTest::newRow("all at once") << 40 << 330 << true;
    }
    void wordDragFollowsTheTypesetting()
    {
        QFETCH(int, leftMargin);
        QFETCH(int, maxWidth);
        QFETCH(bool, indent);
        // alpha [0, 5), beta [6, 10), gamma [11, 16), delta [17, 22), on one line.
        auto view = ShownView(Gbk("alpha beta gamma delta"), 560);
        Typesetting t;
        t.leftMargin = leftMargin;
        t.maxWidth = maxWidth;
        t.uniformIndent = indent;
        view->SetTypesetting(t);
        QVERIFY(view->CursorRect(22).isValid());
        QCOMPARE(view->CursorRect(22).y(), view->CursorRect(0).y());
        QWidget* w = view->viewport();
        // Between two characters' carets, a little to one side.
        auto between = [&](int left, int right, qreal toward) {
            const QRect a = view->CursorRect(left);
            const QRect b = view->CursorRect(right);
            return QPoint(qRound(a.x() + (b.x() - a.x()) * toward), a.center().y());
        };
        struct Drag {
            QPoint to;
            int anchor;
            int position;
        };
        // Into delta's second half (to its end), into delta's first half (to its start), back
        // into alpha's first half (from beta's end to alpha's start).
        const Drag drags[] = {
            {between(20, 21, 0.5), 6, 22},
            {between(17, 18, 0.5), 6, 17},
            {between(1, 2, 0.2), 10, 0},
        };
        for (const Drag& drag : drags) {
            Place(*view, 0, 0);
            const QPoint at = between(7, 8, 0.5);
            QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at, kApart);
            QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
            QCOMPARE(view->textCursor().selectionStart(), 6);
            QCOMPARE(view->textCursor().selectionEnd(), 10);
            QTest::mouseMove(w, (at + drag.to) / 2);
            QTest::mouseMove(w, drag.to);
            QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, drag.to);
            QCOMPARE(view->textCursor().anchor(), drag.anchor);
            QCOMPARE(view->textCursor().position(), drag.position);
            QTest::qWait(QApplication::doubleClickInterval() + 50);  // no third click next time
        }
    }

    // A position turned into a byte offset and back is the same position (the reading place and
    // bookmarks are kept as byte offsets), after every kind of byte sequence a book may hold.
    void byteOffsetsAndPositionsGiveEachOtherBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        auto row = [](const char* name, std::string bytes) {
            QTest::newRow(name) << QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        };
        const std::string han = Gbk("中文");
        // E3 32 9A 36 on: bytes of a converted book that were no character (one U+FFFD each).
        row("kept bytes", "a\xE3\x32\x9A\x36" + han + "\xE3\x32\x9A\x37\xE3\x32\x9A\x36\r\n\xE3\x32\x9A\x38z");
        row("beyond the bmp", "\x90\x30\x81\x30" + han + "\x95\x32\x82\x36x\r\n\x90\x30\x81\x30");
        row("four bytes in the bmp", "\x81\x30\x81\x30" + han + "\x81\x30\x81\x31\n\x84\x31\xA4\x39");
        row("four-byte look-alikes", "\x81\x30\x20\x30" + han + "\x90\x30\x81\r\n\x90\x30\n\xFE\x39\xFE\x39" + han);
        row("lone lead bytes", "\x81\r\n\xB5" + han + "\xFF\x81\x20\x81\xFF\r\r\n\x90\r\xB5");
        row("line breaks", "\r\n\r\n\n\r\r" + han + "\r\r\n\r");
    }
    void byteOffsetsAndPositionsGiveEachOtherBack()
    {
        QFETCH(QByteArray, bytes);
        BookView view;
        view.resize(300, 200);
        view.SetText(View(bytes));
        const QString text = view.ShownPlainText();
        QStringList wrong;
        for (int p = 0; p <= text.size(); ++p) {
            if (p > 0 && text.at(p - 1).isHighSurrogate()) continue;  // inside a character
            const std::size_t byte = view.ByteOfPosition(p);
            if (view.PositionOfByte(byte) != p)
                wrong << QStringLiteral("%1 -> byte %2 -> %3").arg(p).arg(byte).arg(view.PositionOfByte(byte));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // --- A paragraph cut into pieces ---

    void paragraphOfManyPiecesKeepsTextAndPositions()
    {
        // One paragraph of three pieces and more, with four-byte characters and words around.
        QString para;
        for (int i = 0; para.size() < 3 * int(LineIndex::kMaxPieceBytes) / 2 + 500; ++i)
            para += (i % 7 == 0)    ? QStringLiteral("word ")
                    : (i % 11 == 0) ? QString::fromUtf8("😀")
                                    : QStringLiteral("长");
        const QString text = QStringLiteral("开头\r\n") + para + QStringLiteral("\r\n结尾");
        const std::string bytes = Bytes(text);
        LineIndex index;
        index.Build(bytes);
        std::vector<int> seams;  // where a piece continues the one before
        for (int i = 1; i < index.Count(); ++i)
            if (!index.EndsWithBreak(i - 1)) seams.push_back(static_cast<int>(index.UnitStart(i)));
        QVERIFY2(seams.size() >= 2, "the paragraph is cut into pieces");

        auto view = ShownView(bytes, 300);
        StandardControl standard(Decoded(bytes), *view);
        QVERIFY(Settled(standard, *view));
        QPlainTextEdit& edit = standard.edit;
        const QString plain = edit.toPlainText();
        QCOMPARE(view->toPlainText(), plain);
        QCOMPARE(view->CharacterCount(), standard.CharacterCount());
        QStringList wrong;
        for (int seam : seams) {
            QCOMPARE(view->Text(seam - 5, seam + 5), plain.mid(seam - 5, 10));
            for (int p = seam - 3; p <= seam + 3; ++p) {
                if (plain.at(p - 1).isHighSurrogate()) continue;
                for (const Stroke& key : kMoves) {
                    const QString name = QLatin1String(key.name);
                    Place(*view, p, p);
                    Place(edit, p, p);
                    QTest::keyClick(view.get(), key.key, key.modifiers);
                    QTest::keyClick(&edit, key.key, key.modifiers);
                    if (view->textCursor().position() != edit.textCursor().position() ||
                        view->textCursor().anchor() != edit.textCursor().anchor())
                        wrong << QStringLiteral("%1 from %2 (seam %3): %4, the standard control %5")
                                     .arg(name)
                                     .arg(p)
                                     .arg(seam)
                                     .arg(view->textCursor().position())
                                     .arg(edit.textCursor().position());
                }
            }
            // Selecting across the seam copies the same text.
            Place(*view, seam - 4, seam - 4);
            for (int i = 0; i < 8; ++i) QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
            QCOMPARE(view->SelectedText(),
                     plain.mid(view->textCursor().selectionStart(),
                               view->textCursor().selectionEnd() - view->textCursor().selectionStart()));
        }
        // The paragraph's start and end, and lines before the first seam, as the standard
        // control has them.
        const int paraStart = 4;
        const int paraEnd = paraStart + static_cast<int>(para.size());
        for (int p : {paraStart, paraStart + 1, paraStart + 40, paraStart + 300, paraEnd - 1, paraEnd}) {
            if (plain.at(p - 1).isHighSurrogate()) continue;
            for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Down}) {
                Place(*view, p, p);
                Place(edit, p, p);
                QTest::keyClick(view.get(), key);
                QTest::keyClick(&edit, key);
                if (view->textCursor().position() != edit.textCursor().position())
                    wrong << QStringLiteral("key %1 from %2: %3, the standard control %4")
                                 .arg(key)
                                 .arg(p)
                                 .arg(view->textCursor().position())
                                 .arg(edit.textCursor().position());
            }
        }
        // Line by line through the whole paragraph (End, then Right onto the next line): the
        // lines wrap as in one paragraph, none ends at a cut of the index.
        Place(*view, paraStart, paraStart);
        Place(edit, paraStart, paraStart);
        int lines = 0;
        while (edit.textCursor().position() < paraEnd && wrong.size() < 12) {
            QTest::keyClick(view.get(), Qt::Key_End);
            QTest::keyClick(&edit, Qt::Key_End);
            ++lines;
            if (view->textCursor().position() != edit.textCursor().position()) {
                wrong << QStringLiteral("line %1 ends at %2, in the standard control at %3")
                             .arg(lines)
                             .arg(view->textCursor().position())
                             .arg(edit.textCursor().position());
                Place(*view, edit.textCursor().position(), edit.textCursor().position());
            }
            QTest::keyClick(view.get(), Qt::Key_Right);
            QTest::keyClick(&edit, Qt::Key_Right);
        }
        QCOMPARE(lines, standard.LinesOfParagraphAt(paraStart));
        Place(*view, paraEnd, paraEnd);
        QTest::keyClick(view.get(), Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->SelectedText(), plain.left(paraEnd));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // --- Borrowed text ---

    // The borrowed string replaced behind the view's back: whatever comes next sees an empty
    // text, not the old index over bytes that are gone.
    void replacedBorrowedTextShowsNothing_data()
    {
        QTest::addColumn<QString>("next");
        for (const char* next : {"paint", "size", "count", "wheel", "key", "click", "accessible", "cursor", "font"})
            QTest::addRow("%s", next) << QString::fromLatin1(next);
    }
    void replacedBorrowedTextShowsNothing()
    {
        QFETCH(QString, next);
        QString text;
        for (int i = 0; i < 120; ++i) text += QStringLiteral("第%1段，山高水长，云起风生。\r\n").arg(i);
        auto book = std::make_unique<std::string>(Bytes(text));
        BookView view;
        view.resize(300, 200);
        view.ShowBorrowed(*book);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Paint(view);
        view.clearFocus();
        QVERIFY(view.Borrows(*book));
        QCOMPARE(view.toPlainText(), text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        Place(view, 1500, 1500);
        QVERIFY(view.TopParagraph() > 10);
        QVERIFY(Count(Drawn(view), kText) > 0);

        // Another text of another size in another buffer; the old one is freed.
        *book = std::string(book->size() / 3, 'x');
        book->shrink_to_fit();

        if (next == QLatin1String("paint")) {
            QCOMPARE(Count(Drawn(view), kText), 0);
        } else if (next == QLatin1String("size")) {
            view.resize(280, 220);
        } else if (next == QLatin1String("count")) {
            QCOMPARE(view.CharacterCount(), 1);
            QVERIFY(view.IsEmpty());
        } else if (next == QLatin1String("wheel")) {
            Wheel(view.viewport(), -1);
            Wheel(view.viewport(), 3);
        } else if (next == QLatin1String("key")) {
            QTest::keyClick(&view, Qt::Key_Down);
            QTest::keyClick(&view, Qt::Key_End);
            QCOMPARE(view.textCursor().position(), 0);
        } else if (next == QLatin1String("click")) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
            QCOMPARE(view.textCursor().position(), 0);
        } else if (next == QLatin1String("accessible")) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
            QVERIFY(a && a->textInterface());
            int start = -2, end = -2;
            QCOMPARE(a->textInterface()->characterCount(), 0);
            QCOMPARE(a->textInterface()->textAtOffset(1500, QAccessible::LineBoundary, &start, &end), QString());
            QCOMPARE(a->textInterface()->text(0, 100), QString());
            QCOMPARE(a->textInterface()->cursorPosition(), 0);
        } else if (next == QLatin1String("cursor")) {
            QCOMPARE(view.cursorRect(), view.CursorRect(0));
            QCOMPARE(view.textCursor().position(), 0);
            QCOMPARE(view.SelectedText(), QString());
        } else if (next == QLatin1String("font")) {
            QFont font = view.font();
            font.setPixelSize(13);
            view.setFont(font);
        }
        QCOMPARE(view.toPlainText(), QString());
        QCOMPARE(view.CharacterCount(), 1);
        QCOMPARE(view.textCursor().position(), 0);
        QCOMPARE(view.TopParagraph(), 0);
        QCOMPARE(Count(Drawn(view), kText), 0);
        QVERIFY(!view.Borrows(*book));
    }

    // Taken over before the string is moved from, the text stays, with caret and scrolling,
    // for a string long enough to move its buffer and for one short enough to be copied.
    void keptBorrowedTextStays_data()
    {
        QTest::addColumn<QString>("text");
        QString long_;
        for (int i = 0; i < 80; ++i) long_ += QStringLiteral("第%1段\r\n").arg(i);
        QTest::addRow("long") << long_;
        QTest::addRow("short") << QStringLiteral("短句\r\n二");
    }
    void keptBorrowedTextStays()
    {
        QFETCH(QString, text);
        std::string book = Bytes(text);
        const QString shown = Decoded(book).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        BookView view;
        view.resize(300, 200);
        view.ShowBorrowed(book);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Paint(view);
        view.clearFocus();
        const int at = static_cast<int>(shown.size()) - 2;
        Place(view, at, at);
        const int topPara = view.TopParagraph();
        const QImage before = Drawn(view);

        view.KeepBorrowed(std::move(book));
        book = std::string(300, 'y');  // the old variable holds other bytes now
        book.shrink_to_fit();
        QVERIFY(!view.Borrows(book));
        QCOMPARE(view.toPlainText(), shown);
        QCOMPARE(view.textCursor().position(), at);
        QCOMPARE(view.TopParagraph(), topPara);
        QCOMPARE(Drawn(view), before);
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view.SelectedText(), shown.section(QLatin1Char('\n'), 0, 0));
    }

    // Kept only after the string changed is too late: the view shows nothing.
    void keptTooLateShowsNothing()
    {
        std::string book = Bytes(Repeat(QStringLiteral("一段文字\r\n"), 200));
        BookView view;
        view.ShowBorrowed(book);
        book = std::string(book.size() * 2, 'z');
        view.KeepBorrowed(std::move(book));
        QCOMPARE(view.toPlainText(), QString());
        QCOMPARE(view.CharacterCount(), 1);
    }

    // The view's own bytes (or a part of them) shown again: the old text goes only after the
    // new one is copied.
    void ownBytesShownAgain()
    {
        const QString text = Repeat(QStringLiteral("山高水长，云起风生。\r\n"), 60000);  // over 1 MB
        BookView view;
        view.SetText(Bytes(text));
        const QString shown = view.toPlainText();
        view.SetText(view.Bytes());
        QCOMPARE(view.toPlainText(), shown);
        const std::string_view bytes = view.Bytes();
        const std::string half(bytes.substr(bytes.size() / 2));  // at a line's start
        view.SetText(bytes.substr(bytes.size() / 2));
        QCOMPARE(view.toPlainText(), Decoded(half).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    // --- Accessibility ---

    // With assistive technology on, every change is reported by an event of the class its type
    // requires (the AT-SPI bridge casts to it): a new text as an update from position 0 with
    // the whole text, the caret and the selection as cursor and selection events.
    void accessibilityEventsAreOfTheirClasses()
    {
        struct Seen {
            QAccessible::Event type;
            bool rightClass;
            int position;  // of the caret, or of the change
            QString inserted;
            int selectionStart = -1;
            int selectionEnd = -1;
        };
        static std::vector<Seen>* seen = nullptr;
        static QObject* watched = nullptr;
        std::vector<Seen> events;
        seen = &events;
        const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (!seen || event->object() != watched) return;
            Seen s{event->type(), true, -1, {}};
            switch (event->type()) {
                case QAccessible::TextUpdated: {
                    auto* update = dynamic_cast<QAccessibleTextUpdateEvent*>(event);
                    s.rightClass = update != nullptr;
                    if (update) {
                        s.position = update->changePosition();
                        s.inserted = update->textInserted();
                    }
                    break;
                }
                case QAccessible::TextInserted:
                    s.rightClass = dynamic_cast<QAccessibleTextInsertEvent*>(event) != nullptr;
                    break;
                case QAccessible::TextRemoved:
                    s.rightClass = dynamic_cast<QAccessibleTextRemoveEvent*>(event) != nullptr;
                    break;
                case QAccessible::TextCaretMoved:
                    s.rightClass = dynamic_cast<QAccessibleTextCursorEvent*>(event) != nullptr;
                    if (s.rightClass) s.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
                    break;
                case QAccessible::TextSelectionChanged: {
                    auto* selection = dynamic_cast<QAccessibleTextSelectionEvent*>(event);
                    s.rightClass = selection != nullptr;
                    if (selection) {
                        s.selectionStart = selection->selectionStart();
                        s.selectionEnd = selection->selectionEnd();
                        s.position = selection->cursorPosition();
                    }
                    break;
                }
                case QAccessible::ValueChanged:
                    s.rightClass = dynamic_cast<QAccessibleValueChangeEvent*>(event) != nullptr;
                    break;
                case QAccessible::StateChanged:
                    s.rightClass = dynamic_cast<QAccessibleStateChangeEvent*>(event) != nullptr;
                    break;
                default:
                    break;
            }
            seen->push_back(s);
        });
        QAccessible::setActive(true);
        if (!QAccessible::isActive()) {
            QAccessible::installUpdateHandler(before);
            QSKIP("no accessibility bridge on this platform (run with an AT-SPI bus on X11)");
        }
        const auto restore = qScopeGuard([&] {
            QAccessible::setActive(false);
            QAccessible::installUpdateHandler(before);
            seen = nullptr;
            watched = nullptr;
        });

        auto view = std::make_unique<BookView>();
        watched = view.get();
        view->resize(230, 160);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const std::string chapter = Gbk("第一行\r\n第二行文字\r\n末行");
        events.clear();
        view->ShowBorrowed(chapter);
        const auto last = [&](QAccessible::Event type) -> const Seen* {
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (it->type == type) return &*it;
            return nullptr;
        };
        const Seen* update = last(QAccessible::TextUpdated);
        QVERIFY(update);
        QCOMPARE(update->position, 0);
        QCOMPARE(update->inserted, Decoded(chapter).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

        QTest::keyClick(view.get(), Qt::Key_Down);
        QVERIFY(last(QAccessible::TextCaretMoved));
        QCOMPARE(last(QAccessible::TextCaretMoved)->position, view->textCursor().position());
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
        QVERIFY(last(QAccessible::TextSelectionChanged));
        QCOMPARE(last(QAccessible::TextSelectionChanged)->selectionStart, view->textCursor().selectionStart());
        QCOMPARE(last(QAccessible::TextSelectionChanged)->selectionEnd, view->textCursor().selectionEnd());
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(last(QAccessible::TextSelectionChanged)->selectionEnd, view->CharacterCount() - 1);
        // Another text, then none.
        view->SetText(Gbk("别的文字"));
        QCOMPARE(last(QAccessible::TextUpdated)->inserted, QStringLiteral("别的文字"));
        // Shown in another script: what is announced is what is shown.
        struct OtherScript : DisplayTransform {
            QString Display(const QString& text, PositionMap&) const override
            {
                return QString(text).replace(QStringLiteral("别"), QStringLiteral("別"));
            }
        };
        view->SetDisplayTransform(std::make_shared<OtherScript>());
        QCOMPARE(last(QAccessible::TextUpdated)->inserted, QStringLiteral("別的文字"));
        view->SetDisplayTransform(nullptr);
        view->clear();
        QCOMPARE(last(QAccessible::TextUpdated)->inserted, QString());

        QVERIFY(events.size() >= 6);
        for (const Seen& s : events)
            QVERIFY2(
                s.rightClass,
                qPrintable(QStringLiteral("an event of type 0x%1 is not of its own class").arg(int(s.type), 0, 16)));
    }

    void accessibleAsTheStandardControl_data() { AddSampleRows(); }
    void accessibleAsTheStandardControl()
    {
        QFETCH(QByteArray, bytes);
        SideBySide both(bytes);
        auto& [view, standard] = both;
        QVERIFY(Settled(standard, *view));
        QAccessibleInterface* mine = QAccessible::queryAccessibleInterface(view.get());
        QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&standard.edit);
        QVERIFY(mine && theirs);
        QCOMPARE(mine->role(), QAccessible::EditableText);
        QCOMPARE(mine->role(), theirs->role());
        QVERIFY(mine->state().readOnly);
        QVERIFY(mine->state().multiLine);
        QCOMPARE(theirs->state().readOnly, true);
        QAccessibleTextInterface* t = mine->textInterface();
        QAccessibleTextInterface* o = theirs->textInterface();
        QVERIFY(t && o);
        const QString text = standard.edit.toPlainText();
        QCOMPARE(t->characterCount(), o->characterCount());
        QCOMPARE(t->text(0, t->characterCount()), text);

        // The caret and the selection as the view sets them.
        const std::vector<int> positions = Positions(text, 40);
        for (int p : positions) {
            Place(*view, p, p);
            QCOMPARE(t->cursorPosition(), p);
            QCOMPARE(t->selectionCount(), 0);
        }
        if (text.size() >= 3) {
            Place(*view, 3, 1);
            QCOMPARE(t->selectionCount(), 1);
            int a = -1, b = -1;
            t->selection(0, &a, &b);
            QCOMPARE(a, 1);
            QCOMPARE(b, 3);
            t->setSelection(0, 0, 2);
            QCOMPARE(view->SelectedText(), text.left(2));
            t->removeSelection(0);
            QVERIFY(!view->textCursor().hasSelection());
            t->setCursorPosition(1);
            QCOMPARE(view->textCursor().position(), 1);
        }

        // Text by character, word, line and paragraph: as the standard control gives it.
        Place(*view, 0, 0);
        QCOMPARE(view->TopParagraph(), 0);
        QStringList wrong;
        const QAccessible::TextBoundaryType types[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                       QAccessible::LineBoundary, QAccessible::ParagraphBoundary};
        const char* typeNames[] = {"char", "word", "line", "paragraph"};
        for (int p : positions) {
            for (int k = 0; k < 4; ++k) {
                int s1 = -9, e1 = -9, s2 = -9, e2 = -9;
                const QString got = t->textAtOffset(p, types[k], &s1, &e1);
                // The standard control hands out a no-break space and a line separator as they
                // are; the view as its plain text has them (a space, a line break).
                const QString want = AsPlain(o->textAtOffset(p, types[k], &s2, &e2));
                if (got != want || s1 != s2 || e1 != e2)
                    wrong << QStringLiteral("%1 at %2: %3..%4 \"%5\", the standard control %6..%7 \"%8\"")
                                 .arg(QLatin1String(typeNames[k]))
                                 .arg(p)
                                 .arg(s1)
                                 .arg(e1)
                                 .arg(got)
                                 .arg(s2)
                                 .arg(e2)
                                 .arg(want);
                // The units before and after, as a screen reader walks the text: the nearest
                // unit of the standard control's that differs from this one, and does not
                // overlap it.
                int ws = -1, we = -1;
                for (int q = s2; q > 0 && ws < 0;) {
                    --q;
                    if (q > 0 && text.at(q).isLowSurrogate()) --q;
                    int a = -1, b = -1;
                    o->textAtOffset(q, types[k], &a, &b);
                    if ((a != s2 || b != e2) && b <= s2) ws = a, we = b;
                }
                s1 = e1 = -9;
                const QString before = t->textBeforeOffset(p, types[k], &s1, &e1);
                if (ws >= 0 ? (s1 != ws || e1 != we || before != text.mid(ws, we - ws)) : s1 != -1)
                    wrong << QStringLiteral("%1 before %2: %3..%4, the standard control's %5..%6")
                                 .arg(QLatin1String(typeNames[k]))
                                 .arg(p)
                                 .arg(s1)
                                 .arg(e1)
                                 .arg(ws)
                                 .arg(we);
                ws = we = -1;
                for (int q = e2; q <= text.size() && ws < 0; ++q) {
                    if (q > 0 && q < text.size() && text.at(q).isLowSurrogate()) continue;
                    int a = -1, b = -1;
                    o->textAtOffset(q, types[k], &a, &b);
                    if ((a != s2 || b != e2) && a >= e2) ws = a, we = b;
                }
                s1 = e1 = -9;
                const QString after = t->textAfterOffset(p, types[k], &s1, &e1);
                if (ws >= 0 ? (s1 != ws || e1 != we || after != text.mid(ws, we - ws)) : s1 != -1)
                    wrong << QStringLiteral("%1 after %2: %3..%4, the standard control's %5..%6")
                                 .arg(QLatin1String(typeNames[k]))
                                 .arg(p)
                                 .arg(s1)
                                 .arg(e1)
                                 .arg(ws)
                                 .arg(we);
            }
            // Where a character is on screen: from its caret position to the next one on its
            // line, where the standard control's caret would stand (that control's own answer
            // is relative to its paragraph, not to the screen); and the character at a point.
            if (p < text.size() && !text.at(p).isLowSurrogate()) {
                const QRect mine = t->characterRect(p).translated(-view->viewport()->mapToGlobal(QPoint()));
                QTextCursor c(standard.edit.document());
                c.setPosition(p);
                const QRect caret = standard.edit.cursorRect(c);
                c.setPosition(p + (text.at(p).isHighSurrogate() ? 2 : 1));
                const QRect next = standard.edit.cursorRect(c);
                if (caret.bottom() >= standard.edit.viewport()->height()) continue;
                const bool widthKnown = next.top() == caret.top() && next.x() > caret.x();
                if (std::abs(mine.x() - caret.x()) > 1 || mine.top() != caret.top() ||
                    mine.height() != caret.height() ||
                    (widthKnown && std::abs(mine.width() - (next.x() - caret.x())) > 1))
                    wrong << QStringLiteral(
                                 "rectangle of %1: %2,%3 %4x%5, the standard control's caret at %6,%7 %8 high, next at "
                                 "%9")
                                 .arg(p)
                                 .arg(mine.x())
                                 .arg(mine.y())
                                 .arg(mine.width())
                                 .arg(mine.height())
                                 .arg(caret.x())
                                 .arg(caret.y())
                                 .arg(caret.height())
                                 .arg(next.x());
                // The position at a point: where a click there puts the standard control's caret.
                const QPoint inside = mine.topLeft() + QPoint(1, 2);
                const int there = standard.edit.cursorForPosition(inside).position();
                if (mine.isValid() && t->offsetAtPoint(view->viewport()->mapToGlobal(inside)) != there)
                    wrong << QStringLiteral("offset at %1,%2: %3, the standard control %4")
                                 .arg(inside.x())
                                 .arg(inside.y())
                                 .arg(t->offsetAtPoint(view->viewport()->mapToGlobal(inside)))
                                 .arg(there);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // --- A large text ---

    // 20 MB of paragraphs of known lengths (every kind of line break, four-byte characters):
    // the count, Ctrl+End, the End key and the caret's rectangle deep inside the text, checked
    // against what is computed here paragraph by paragraph.
    void largeTextAnswersLikeASmallOne()
    {
        const QString han = QStringLiteral("春江潮水连海平海上明月共潮生滟滟随波千万里何处春江无月明");
        const QString four = QString::fromUtf8("𠀀");
        std::string bytes;
        std::vector<qint64> starts;  // of each paragraph, in positions
        std::vector<QString> paras;
        qint64 units = 0;
        const char* breaks[] = {"\r\n", "\n", "\r\n", "\r", "\r\n"};
        for (int i = 0; bytes.size() < 20u << 20; ++i) {
            QString para = QStringLiteral("%1 ").arg(i) + han.left(i % han.size()) + Repeat(han, 1 + i % 4);
            if (i % 5 == 0) para += four + QStringLiteral(" word");
            starts.push_back(units);
            paras.push_back(para);
            bytes += Bytes(para);
            bytes += breaks[i % 5];
            units += para.size() + 1;
        }
        // The text ends without a line break: drop the last one.
        bytes.resize(bytes.size() - std::strlen(breaks[(paras.size() - 1) % 5]));
        units -= 1;

        BookView view;
        view.resize(400, 300);
        view.ShowBorrowed(bytes);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.CharacterCount(), static_cast<int>(units) + 1);

        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.textCursor().position(), static_cast<int>(units));
        QVERIFY(view.CursorRect(static_cast<int>(units)).isValid());
        QVERIFY(view.viewport()->rect().contains(view.cursorRect()));

        const int count = static_cast<int>(paras.size());
        for (int k : {0, 1, count / 3, count / 2, count / 2 + 1, 2 * count / 3 + 7, count - 2, count - 1}) {
            const int start = static_cast<int>(starts[static_cast<std::size_t>(k)]);
            const QString& para = paras[static_cast<std::size_t>(k)];
            QCOMPARE(view.Text(start, start + static_cast<int>(para.size())), para);
            if (k > 0) QCOMPARE(view.Text(start - 1, start), QStringLiteral("\n"));
            // The same paragraph alone in the standard control.
            StandardControl alone(para, view);
            QVERIFY(Settled(alone, view));
            for (int local : {0, 3, static_cast<int>(para.size()) / 2, static_cast<int>(para.size())}) {
                if (local > 0 && para.at(local - 1).isHighSurrogate()) ++local;
                Place(view, start + local, start + local);
                Place(alone.edit, local, local);
                const QRect rect = view.cursorRect();
                QVERIFY(rect.isValid());
                QVERIFY(view.viewport()->rect().contains(rect.center()));
                QCOMPARE(rect.x(), alone.edit.cursorRect().x());
                QCOMPARE(view.PositionAt(rect.center()), start + local);
                QTest::keyClick(&view, Qt::Key_End);
                QCOMPARE(view.textCursor().position(), start + alone.EndKeyFrom(local));
                QTest::keyClick(&view, Qt::Key_Home);
                QTest::keyClick(&alone.edit, Qt::Key_Home);  // EndKeyFrom left its caret where End took it
                QVERIFY2(
                    view.textCursor().position() == start + alone.edit.textCursor().position(),
                    qPrintable(QStringLiteral("Home after End from %1 of paragraph %2: %3, the standard control %4")
                                   .arg(local)
                                   .arg(k)
                                   .arg(view.textCursor().position() - start)
                                   .arg(alone.edit.textCursor().position())));
            }
        }
    }
};

QTEST_MAIN(BookViewTest)
#include "tst_book_view.moc"
