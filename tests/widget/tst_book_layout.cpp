// The text view's layout without the view: the same questions the view's tests ask of positions,
// byte offsets, line starts, wrapping and pages, asked of a BookLayout given bytes, a font and a
// size. Where lines wrap and where the caret moves is checked against each paragraph laid out
// whole by Qt's own text layout, as the standard control lays out a paragraph; the text against
// the standard control's document. No widget is made.
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "book_text_samples.h"
#include "platform/codepage.h"
#include "reader/book_layout.h"
#include "reader/line_index.h"
#include "widget_fixture.h"

using namespace txt;
using namespace txt::test;

namespace {

using Line = BookLayout::Line;

QFont TestFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    return font;
}

std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A layout of the bytes at a size, in the test's font.
std::unique_ptr<BookLayout> LaidOut(std::string_view bytes, int width, int height = 160)
{
    auto layout = std::make_unique<BookLayout>();
    layout->SetFont(TestFont());
    layout->SetViewportSize(QSize(width, height));
    layout->SetBytes(bytes);
    return layout;
}

// A paragraph laid out whole at the width lines wrap at, as the standard control lays out a
// paragraph: where its lines start and where its caret moves.
class WholeParagraph {
public:
    WholeParagraph(const QString& text, int viewWidth) : layout_(text, TestFont())
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine())
            line.setLineWidth(viewWidth - 2 * BookLayout::kMargin);
        layout_.endLayout();
    }
    int LineCount() const { return std::max(layout_.lineCount(), 1); }
    int LineStart(int line) const { return line < layout_.lineCount() ? layout_.lineAt(line).textStart() : 0; }
    QTextLine LineAt(int local) const { return layout_.lineForTextPosition(local); }
    // The End key: the line's end, before the blank a wrapped line broke at.
    int LineEnd(int local) const
    {
        const QTextLine line = LineAt(local);
        int end = line.textStart() + line.textLength();
        if (line.lineNumber() < layout_.lineCount() - 1 && layout_.text().at(end - 1).isSpace()) --end;
        return end;
    }
    int Next(int local, QTextLayout::CursorMode mode) const { return layout_.nextCursorPosition(local, mode); }
    int Previous(int local, QTextLayout::CursorMode mode) const { return layout_.previousCursorPosition(local, mode); }
    // Down and Up: the same x on the next or the previous line, if there is one.
    std::optional<int> Vertical(int local, int direction) const
    {
        const QTextLine line = LineAt(local);
        const int to = line.lineNumber() + direction;
        if (to < 0 || to >= layout_.lineCount()) return std::nullopt;
        return layout_.lineAt(to).xToCursor(line.cursorToX(local));
    }

private:
    QTextLayout layout_;
};

// The start of every line of a text, each paragraph laid out whole.
std::vector<int> WholeLineStarts(const QTextDocument& document, int viewWidth)
{
    std::vector<int> starts;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const WholeParagraph whole(b.text(), viewWidth);
        for (int i = 0; i < whole.LineCount(); ++i) starts.push_back(b.position() + whole.LineStart(i));
    }
    return starts;
}

std::vector<int> LineStarts(const BookLayout& layout)
{
    std::vector<int> starts;
    Line at;
    do starts.push_back(layout.LineStart(at));
    while (layout.NextLine(at));
    return starts;
}

// One paragraph of three pieces and more of the index, with four-byte characters and words,
// between two short ones.
QString ManyPiecesText()
{
    QString para;
    for (int i = 0; para.size() < 3 * int(LineIndex::kMaxPieceBytes) / 2 + 500; ++i)
        para += (i % 7 == 0) ? QStringLiteral("word ") : (i % 11 == 0) ? QString::fromUtf8("😀") : QStringLiteral("长");
    return QStringLiteral("开头\r\n") + para + QStringLiteral("\r\n结尾");
}

QString Where(int position, const char* what, int got, int want)
{
    return QStringLiteral("%1 from %2: %3, laid out whole %4")
        .arg(QLatin1String(what))
        .arg(position)
        .arg(got)
        .arg(want);
}

}  // namespace

class BookLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // --- The text ---

    // The text, its length and any range of it as the standard control's document gives them.
    void textAsTheStandardControlGivesIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const Sample& s : Samples())
            QTest::addRow("%s", s.name) << QByteArray(s.bytes.data(), static_cast<qsizetype>(s.bytes.size()));
    }
    void textAsTheStandardControlGivesIt()
    {
        QFETCH(QByteArray, bytes);
        const auto layout = LaidOut(View(bytes), 230);
        QTextDocument document;
        document.setPlainText(Decoded(View(bytes)));
        const QString text = document.toPlainText();
        QCOMPARE(layout->Units() + 1, document.characterCount());
        QCOMPARE(layout->Text(0, layout->Units()), text);
        QCOMPARE(layout->ShownText(0, layout->Units()), text);
        for (int a : Positions(text, 24))
            for (int b : Positions(text, 24))
                if (a < b) QCOMPARE(layout->Text(a, b), text.mid(a, b - a));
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
        const auto layout = LaidOut(View(bytes), 300, 200);
        const QString text = layout->ShownText(0, layout->Units());
        QStringList wrong;
        for (int p = 0; p <= text.size(); ++p) {
            if (p > 0 && text.at(p - 1).isHighSurrogate()) continue;  // inside a character
            const std::size_t byte = layout->ByteOfPosition(p);
            if (layout->PositionOfByte(byte) != p)
                wrong << QStringLiteral("%1 -> byte %2 -> %3").arg(p).arg(byte).arg(layout->PositionOfByte(byte));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // --- Lines ---

    // Every line starts where it starts in its paragraph laid out whole, at every width, and
    // each position is on the line that holds it there; a paragraph cut into pieces by the
    // index wraps as one, no line ending at a cut.
    void linesWrapAsWholeParagraphs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        for (const Sample& s : Samples()) {
            const QByteArray bytes(s.bytes.data(), static_cast<qsizetype>(s.bytes.size()));
            for (int width : {90, 230, 520}) QTest::addRow("%s, %d px", s.name, width) << bytes << width;
        }
        const std::string pieces = Bytes(ManyPiecesText());
        for (int width : {90, 300})
            QTest::addRow("many pieces, %d px", width)
                << QByteArray(pieces.data(), static_cast<qsizetype>(pieces.size())) << width;
    }
    void linesWrapAsWholeParagraphs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        const auto layout = LaidOut(View(bytes), width);
        QTextDocument document;
        document.setPlainText(Decoded(View(bytes)));
        const std::vector<int> want = WholeLineStarts(document, width);
        QCOMPARE(LineStarts(*layout), want);

        std::vector<std::unique_ptr<WholeParagraph>> wholes;  // of each paragraph, laid out when first asked
        QStringList wrong;
        for (int p : Positions(document.toPlainText(), 400)) {
            const QTextBlock block = document.findBlock(p);
            wholes.resize(static_cast<std::size_t>(document.blockCount()));
            auto& whole = wholes[static_cast<std::size_t>(block.blockNumber())];
            if (!whole) whole = std::make_unique<WholeParagraph>(block.text(), width);
            const int start = block.position() + whole->LineAt(p - block.position()).textStart();
            const int got = layout->LineStart(layout->LineOf(p));
            if (got != start)
                wrong << QStringLiteral("the line of %1 starts at %2, laid out whole at %3").arg(p).arg(got).arg(start);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // Around each cut of a paragraph into pieces, the caret moves by character, word and line
    // as in the paragraph laid out whole, and the text reads on over the cut.
    void movesCrossPieces()
    {
        const QString text = ManyPiecesText();
        const std::string bytes = Bytes(text);
        const int width = 300;
        const auto layout = LaidOut(bytes, width);
        const LineIndex& index = layout->Index();
        std::vector<int> seams;  // where a piece continues the one before
        for (int i = 1; i < index.Count(); ++i)
            if (!index.EndsWithBreak(i - 1)) seams.push_back(static_cast<int>(index.UnitStart(i)));
        QVERIFY2(seams.size() >= 2, "the paragraph is cut into pieces");

        const QString plain = Decoded(bytes);
        const int paraStart = static_cast<int>(plain.indexOf(QLatin1Char('\n'))) + 1;
        const int paraEnd = static_cast<int>(plain.indexOf(QLatin1Char('\n'), paraStart));
        const WholeParagraph whole(plain.mid(paraStart, paraEnd - paraStart), width);
        QStringList wrong;
        const auto expect = [&](int p, const char* what, int got, int wantLocal) {
            if (got != paraStart + wantLocal) wrong << Where(p, what, got, paraStart + wantLocal);
        };
        for (int seam : seams) {
            QCOMPARE(layout->Text(seam - 5, seam + 5), plain.mid(seam - 5, 10));
            QCOMPARE(layout->ShownText(seam - 4, seam + 4), plain.mid(seam - 4, 8));
            for (int p = seam - 3; p <= seam + 3; ++p) {
                if (plain.at(p - 1).isHighSurrogate()) continue;
                const int local = p - paraStart;
                expect(p, "Right", layout->VisualMove(p, QTextCursor::NextCharacter),
                       whole.Next(local, QTextLayout::SkipCharacters));
                expect(p, "Left", layout->VisualMove(p, QTextCursor::PreviousCharacter),
                       whole.Previous(local, QTextLayout::SkipCharacters));
                expect(p, "Ctrl+Right", layout->VisualMove(p, QTextCursor::NextWord),
                       whole.Next(local, QTextLayout::SkipWords));
                expect(p, "Ctrl+Left", layout->VisualMove(p, QTextCursor::PreviousWord),
                       whole.Previous(local, QTextLayout::SkipWords));
                expect(p, "Home", layout->VisualMove(p, QTextCursor::StartOfLine), whole.LineAt(local).textStart());
                expect(p, "End", layout->VisualMove(p, QTextCursor::EndOfLine), whole.LineEnd(local));
                expect(p, "Down", layout->VisualMove(p, QTextCursor::Down), whole.Vertical(local, 1).value_or(local));
                expect(p, "Up", layout->VisualMove(p, QTextCursor::Up), whole.Vertical(local, -1).value_or(local));
                expect(p, "Ctrl+Up", layout->VisualMove(p, QTextCursor::StartOfBlock), 0);
                expect(p, "Ctrl+Down", layout->VisualMove(p, QTextCursor::EndOfBlock), paraEnd - paraStart);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // --- Pages and scrolling ---

    // The scroll bar's steps over paragraphs of 3000 characters: the thumb stands in proportion
    // to the text, a step is a line, a page brings the line at the bottom to the top.
    void scrollStepsGoByLines()
    {
        std::string text;
        for (const char* c : {"甲", "乙", "丙"}) {
            for (int i = 0; i < 3000; ++i) text += Gbk(c);
            text += "\r\n";
        }
        const auto layout = LaidOut(text, 300, 230);
        const BookLayout::ScrollSteps steps = layout->FitScrollSteps();
        QVERIFY(steps.maximum > 6000);
        QCOMPARE(steps.value, 0);

        // Half-way down: the middle of the second paragraph is on top.
        layout->ScrollToStart(steps.maximum / 2);
        const int middle = layout->TopPosition();
        QVERIFY2(middle > 3001 + 1000 && middle < 3001 + 2000, qPrintable(QString::number(middle)));
        QCOMPARE(layout->Text(middle, middle + 1), QStringLiteral("乙"));
        QCOMPARE(layout->PositionAt(QPoint(BookLayout::kMargin + 1, 1)), middle);

        // One line further and back.
        const QRect firstLine = layout->CursorRect(middle);
        const int second = layout->PositionAt(QPoint(BookLayout::kMargin + 1, firstLine.bottom() + 2));
        QVERIFY(layout->ScrollLines(1));
        QCOMPARE(layout->TopPosition(), second);
        QVERIFY(layout->ScrollLines(-1));
        QCOMPARE(layout->TopPosition(), middle);

        // A page: the first line not wholly on screen comes to the top.
        const int bottom = layout->PositionAt(QPoint(BookLayout::kMargin + 1, 230 - 2));
        const std::optional<Line> page = layout->PageTop(1);
        QVERIFY(page);
        QVERIFY(layout->ScrollTo(*page));
        QVERIFY(layout->TopPosition() > middle);
        QVERIFY(layout->TopPosition() <= bottom);

        // The end shows the last line; the start, the first.
        layout->ScrollToStart(steps.maximum);
        QVERIFY(!layout->CursorRect(layout->Units()).isEmpty());
        QVERIFY(!layout->PageTop(1));
        QVERIFY(!layout->ScrollLines(1));
        QCOMPARE(layout->ScrollPixels(5), 0);
        layout->ScrollToStart(0);
        QCOMPARE(layout->TopPosition(), 0);
    }

    // Page after page down, with lines of different heights (paragraph spacing, blank lines
    // hidden): each page's top is the first line the page before did not show whole, so no
    // line goes unseen; the last page ends the text.
    void pagesLeaveNoLineUnseen_data()
    {
        QTest::addColumn<bool>("typeset");
        QTest::newRow("plain") << false;
        QTest::newRow("spacing and hidden blank lines") << true;
    }
    void pagesLeaveNoLineUnseen()
    {
        QFETCH(bool, typeset);
        const std::string bytes = Samples()[10].bytes + "\r\n\r\n" + Samples()[11].bytes;  // long paragraphs, blanks
        const int height = 150;
        const auto layout = LaidOut(bytes, 230, height);
        if (typeset) {
            Typesetting t;
            t.lineSpacingPercent = 150;
            t.paragraphSpacing = 9;
            t.hideBlankLines = true;
            QVERIFY(layout->SetTypesetting(t));
        }
        int pages = 0;
        while (const std::optional<Line> next = layout->PageTop(1)) {
            // The line before the new top is wholly on screen, the new top is not.
            Line before = *next;
            QVERIFY(layout->PreviousLine(before));
            const std::optional<int> beforeTop = layout->LineTop(before, height);
            QVERIFY(beforeTop && *beforeTop + layout->LineHeight(before) <= height);
            const std::optional<int> nextTop = layout->LineTop(*next, INT_MAX);
            QVERIFY(nextTop && *nextTop + layout->LineHeight(*next) > height);
            const int top = layout->TopPosition();
            layout->ScrollTo(*next);
            QVERIFY(layout->TopPosition() > top);
            QVERIFY(++pages < 200);
        }
        QVERIFY(pages > 2);
        QVERIFY(!layout->CursorRect(layout->Units()).isEmpty());  // the end is on screen
    }

    // Page Down twice and Page Up twice: the caret goes a screen on and back to where it was,
    // on screen each time, and the text's start is at the top again.
    void pageMovesGoAScreenAndBack()
    {
        const auto layout = LaidOut(Samples()[10].bytes, 230);
        qreal column = -1;
        int pageY = -1;
        bool scrolled = false;
        const int down = layout->PageMove(0, 1, column, pageY, scrolled);
        QVERIFY(down > 0);
        QVERIFY(scrolled);
        QVERIFY(layout->CursorRect(down).isValid());
        const int further = layout->PageMove(down, 1, column, pageY, scrolled);
        QVERIFY(further > down);
        QVERIFY(layout->CursorRect(further).isValid());
        const int back = layout->PageMove(further, -1, column, pageY, scrolled);
        QVERIFY(back < further);
        QCOMPARE(layout->PageMove(back, -1, column, pageY, scrolled), 0);
        QCOMPARE(layout->Top().para, 0);
        QCOMPARE(layout->Top().line, 0);
    }

    // --- What is shown ---

    // Another script and a uniform indent change what is laid out, not the book's positions:
    // every position is a caret stop (a phrase shown longer is crossed in one step, the indent
    // put before a paragraph is none), a paragraph's first line starts at its start, and the
    // line at the top keeps its text when the transform changes.
    void transformAndIndentKeepTheBooksPositions()
    {
        struct Doubling : DisplayTransform {
            QString Display(const QString& text, PositionMap& map) const override
            {
                QString out;
                for (int i = 0; i < text.size(); ++i) {
                    if (text[i] == QChar(u'门')) {
                        map.AddStretch(i, 1, static_cast<int>(out.size()), 2);
                        out += QStringLiteral("門門");
                    } else {
                        out += text[i];
                    }
                }
                return out;
            }
        };
        QString book;
        for (int i = 0; i < 60; ++i) book += QStringLiteral("他走进门来，门外无人，第%1段。\r\n").arg(i);
        const std::string bytes = Bytes(book);
        const auto layout = LaidOut(bytes, 200, 120);
        const int units = layout->Units();
        layout->ScrollToStart(units / 2 + 3);
        const int top = layout->TopPosition();
        QVERIFY(top > 0);

        QVERIFY(layout->SetDisplayTransform(std::make_shared<Doubling>()));
        QVERIFY(!layout->SetDisplayTransform(layout->SharedTransform()));
        Line next = layout->Top();
        QVERIFY(layout->NextLine(next));
        QVERIFY(layout->TopPosition() <= top && top < layout->LineStart(next));
        Typesetting indent;
        indent.uniformIndent = true;
        QVERIFY(layout->SetTypesetting(indent));
        QCOMPARE(layout->Units(), units);
        QVERIFY(layout->ShownText(0, 12).contains(QStringLiteral("門門来")));

        int steps = 0;
        for (int p = 0; p < units; ++steps) {
            const int next = layout->VisualMove(p, QTextCursor::NextCharacter);
            QVERIFY2(next == p + 1, qPrintable(QStringLiteral("%1 to %2").arg(p).arg(next)));
            p = next;
        }
        QCOMPARE(steps, units);
        // The first line of each paragraph starts at the paragraph's start, the blanks shown
        // as the indent.
        QCOMPARE(layout->LineStart({0, 0}), 0);
        QCOMPARE(layout->LineStart({1, 0}), static_cast<int>(layout->Index().UnitStart(1)));
    }

    // --- A large text ---

    // 20 MB of paragraphs of known lengths (every kind of line break, four-byte characters):
    // the count, the end, and deep inside the text the caret's rectangle, the point back to
    // the position and the line's ends, against each paragraph laid out whole.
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
        bytes.resize(bytes.size() - std::strlen(breaks[(paras.size() - 1) % 5]));  // no break at the end
        units -= 1;

        const int width = 400;
        const auto layout = LaidOut(bytes, width, 300);
        QCOMPARE(layout->Units(), static_cast<int>(units));
        QCOMPARE(layout->VisualMove(0, QTextCursor::End), static_cast<int>(units));
        QVERIFY(layout->ShowPosition(static_cast<int>(units)));
        QVERIFY(QRect(0, 0, width, 300).contains(layout->CursorRect(static_cast<int>(units))));

        const int count = static_cast<int>(paras.size());
        for (int k : {0, 1, count / 3, count / 2, count / 2 + 1, 2 * count / 3 + 7, count - 2, count - 1}) {
            const int start = static_cast<int>(starts[static_cast<std::size_t>(k)]);
            const QString& para = paras[static_cast<std::size_t>(k)];
            QCOMPARE(layout->Text(start, start + static_cast<int>(para.size())), para);
            if (k > 0) QCOMPARE(layout->Text(start - 1, start), QStringLiteral("\n"));
            const WholeParagraph whole(para, width);
            for (int local : {0, 3, static_cast<int>(para.size()) / 2, static_cast<int>(para.size())}) {
                if (local > 0 && para.at(local - 1).isHighSurrogate()) ++local;
                const int p = start + local;
                layout->ShowPosition(p);
                const QRect rect = layout->CursorRect(p);
                QVERIFY(rect.isValid());
                QVERIFY(QRect(0, 0, width, 300).contains(rect.center()));
                QCOMPARE(rect.x(), BookLayout::kMargin + qRound(whole.LineAt(local).cursorToX(local)));
                QCOMPARE(layout->PositionAt(rect.center()), p);
                QCOMPARE(layout->VisualMove(p, QTextCursor::EndOfLine), start + whole.LineEnd(local));
                QCOMPARE(layout->VisualMove(p, QTextCursor::StartOfLine), start + whole.LineAt(local).textStart());
            }
        }
    }

    // Everything above ran without a widget.
    void cleanupTestCase() { QVERIFY(QApplication::allWidgets().isEmpty()); }
};

QTEST_MAIN(BookLayoutTest)
#include "tst_book_layout.moc"
