// The reader's text view: a read-only text with a caret over GBK bytes, for a chapter and for
// a whole book of hundreds of megabytes alike. The bytes are indexed by paragraph once; only
// the paragraphs on screen are decoded and laid out (by a BookLayout, which the view owns and
// keeps at its viewport's size and font).
//
// Positions are UTF-16 code units of the text as toPlainText() gives it (one '\n' per line
// break), the units of a standard text control holding the same text, so stored reading
// positions mean the same place. Lines wrap at the view's width, at word boundaries or
// anywhere, as the standard control wraps them.
//
// The view's code: book_view.cpp (the text, the caret and selection, the scroll bar, drawing),
// book_view_keys.cpp (keys and caret moves), book_view_mouse.cpp (clicks, drags, the wheel and
// the context menu) and book_view_accessible.cpp (what assistive technology gets).
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QTextCursor>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "reader/book_layout.h"
#include "reader/display_transform.h"
#include "reader/line_index.h"
#include "reader/position_map.h"
#include "reader/shown_text.h"
#include "reader/typesetting.h"

class QMenu;

namespace txt {

// Makes assistive technology see a BookView as a read-only text (called by every view).
void InstallBookViewAccessibility();

class BookView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The caret and the selection: a position and an anchor, as a text cursor has them.
    class Cursor {
    public:
        Cursor() = default;
        int position() const { return position_; }
        int anchor() const { return anchor_; }
        int selectionStart() const { return std::min(position_, anchor_); }
        int selectionEnd() const { return std::max(position_, anchor_); }
        bool hasSelection() const { return position_ != anchor_; }
        void setPosition(int position, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor)
        {
            position_ = position;
            if (mode == QTextCursor::MoveAnchor) anchor_ = position;
        }
        void clearSelection() { anchor_ = position_; }

    private:
        int position_ = 0;
        int anchor_ = 0;
    };

    explicit BookView(QWidget* parent = nullptr);
    ~BookView() override;

    // Shows GBK (GB18030) bytes, a copy of its own; CR LF, LF and a lone CR each end a paragraph.
    void SetText(std::string_view gbk);
    // Shows the bytes of `gbk` without a copy, while that string holds them: once it holds
    // other ones (another buffer or size) the view shows nothing. The string must outlive the
    // view or its next text.
    void ShowBorrowed(const std::string& gbk);
    bool Borrows(const std::string& gbk) const { return borrowed_ == &gbk; }
    // The borrowed string is about to change: the view takes its bytes over and keeps them.
    void KeepBorrowed(std::string&& gbk);
    void clear() { SetText({}); }

    // The text as the standard control gives it back: one '\n' per line break, a no-break
    // space as a space.
    QString toPlainText() const;
    // Positions [from, to) of that text.
    QString Text(int from, int to) const;
    bool IsEmpty() const
    {
        CheckSource();
        return layout_.Units() == 0;
    }
    // The positions there are: the text's length and one behind it.
    int CharacterCount() const
    {
        CheckSource();
        return layout_.Units() + 1;
    }
    // Every character converts back to the shown bytes (see LineIndex::ConvertsBack).
    bool ConvertsBack() const { return layout_.Index().ConvertsBack(); }
    // The bytes on show (the view's own or borrowed ones).
    std::string_view Bytes() const;

    Cursor textCursor() const
    {
        CheckSource();
        return cursor_;
    }
    void setTextCursor(const Cursor& cursor);
    void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    // The selection as shown (converted when a display transform is set): what copying gives.
    QString SelectedText() const;
    // Positions [from, to) as shown, one '\n' per line break.
    QString ShownText(int from, int to) const;
    // The whole text as shown: with no transform, toPlainText().
    QString ShownPlainText() const;
    // What ShownPlainText gives for a view holding `gbk` shown through `transform`, made without
    // a view, so on any thread (a whole book converted for saving); a long text is shown on
    // every core. `progress` hears the share done (0 to 1) now and then, from any thread; a stop
    // requested ends it early with nothing.
    // (The same as the free ShownPlainTextOf, which needs no view.)
    static constexpr std::size_t kShownTextPartBytes = txt::kShownTextPartBytes;
    static std::u16string ShownPlainTextOf(std::string_view gbk, const DisplayTransform& transform,
                                           std::stop_token stop = {}, const std::function<void(double)>& progress = {});

    // Shows every paragraph through `transform` (none: the book's own characters). The caret,
    // the selection and the text at the top of the view stay where they are.
    void SetDisplayTransform(std::shared_ptr<const DisplayTransform> transform);
    const DisplayTransform* Transform() const { return layout_.Transform(); }
    std::shared_ptr<const DisplayTransform> SharedTransform() const { return layout_.SharedTransform(); }
    // One step of the display pipeline (none: the step passes the text as it is). The steps
    // run in the order of DisplayStage and make up the view's display transform.
    void SetDisplayStage(DisplayStage stage, std::shared_ptr<const DisplayTransform> transform);
    // The display transform without the cleaning steps (replace rules, re-joining): the book's
    // own text in the script it is read in, what 保存 writes.
    std::shared_ptr<const DisplayTransform> TransformWithoutCleaning() const
    {
        const auto& rules = stages_[static_cast<std::size_t>(DisplayStage::ReplaceRules)];
        const auto& rejoin = stages_[static_cast<std::size_t>(DisplayStage::Rejoin)];
        if (!rules && !rejoin) return SharedTransform();
        return stages_[static_cast<std::size_t>(DisplayStage::Script)];
    }
    void selectAll();
    void copy() const;
    // Scrolls so that the caret's line is on screen.
    void ensureCursorVisible();
    // The position of a byte offset into the bytes on show (a character start; one inside a line
    // break gives the break's position), and the byte offset of a position.
    int PositionOfByte(std::size_t offset) const;
    std::size_t ByteOfPosition(int position) const;
    // The position at the start of the first line on screen.
    int TopPosition() const;

    bool isReadOnly() const { return true; }
    Qt::TextInteractionFlags textInteractionFlags() const
    {
        return Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    }
    bool WrapsAtWidgetWidth() const { return true; }

    // Layout, in viewport coordinates: the position nearest a point and the caret's rectangle
    // at a position (empty when that line is not on screen).
    int PositionAt(const QPoint& point) const;
    QRect CursorRect(int position) const;
    QRect cursorRect() const { return CursorRect(cursor_.position()); }
    // The first paragraph (piece) on screen and the line of it at the top.
    int TopParagraph() const { return layout_.Top().para; }
    int TopLine() const { return layout_.Top().line; }
    // The width lines wrap at, and the margin around the text, as the standard control has it.
    int WrapWidth() const;
    static constexpr int kMargin = BookLayout::kMargin;
    // Where lines start, in viewport coordinates.
    int TextLeft() const;

    // Spacing, margins and blank lines as drawn; positions are not affected.
    void SetTypesetting(const Typesetting& typesetting);
    const Typesetting& CurrentTypesetting() const { return layout_.CurrentTypesetting(); }

    // Asked when Page Down, Space, Down or the wheel would go past the text's end (direction 1),
    // or Page Up, Shift+Space, Up or the wheel before its start (-1); when it answers true the
    // key or turn was taken care of and the view does nothing more.
    void SetContinuation(std::function<bool(int direction)> continuation) { continuation_ = std::move(continuation); }

    // Scrolls the text up by whole pixels (smooth scrolling); false when its end is already on
    // screen and nothing moved.
    bool ScrollPixels(int pixels);
    // Pixels of the top line scrolled out of sight.
    int TopOffset() const { return layout_.TopOffset(); }

    // The sentence being read aloud, [start, start + length): drawn with a background of its
    // own under the selection; length 0 for none. A new text takes it away.
    void SetSpeechHighlight(int start, int length);
    std::pair<int, int> SpeechHighlight() const { return {speechStart_, speechLength_}; }
    static QColor SpeechHighlightColor() { return QColor(255, 226, 128); }
    // Brings positions [from, to) on screen without moving the caret: when they are not all
    // there, the line of `from` becomes the top line.
    void ShowRange(int from, int to);

    // The layout the view shows, at the viewport's size and in the view's font.
    const BookLayout& Layout() const
    {
        CheckSource();
        return layout_;
    }

signals:
    // The context menu is about to open: features add their items to it.
    void ContextMenuOpening(QMenu* menu);
    void cursorPositionChanged();
    void selectionChanged();
    // The view shows another text (a chapter, the whole book, nothing).
    void textReplaced();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The caret's rectangle, where the Menu key opens the context menu.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    using Line = BookLayout::Line;
    // The text was replaced behind the view's back (a borrowed string changed).
    bool SourceChanged() const;
    // Before the layout answers: bytes borrowed and replaced since are let go (the view shows
    // nothing), and the layout gets the viewport's size.
    void CheckSource() const;
    void SyncSize() const;
    void Reindex();
    void InvalidateLayouts();
    // Whether a continuation takes a key or wheel turn past an end.
    bool Continue(int direction);
    // The scroll bar and the screen follow the layout's top line, which moved.
    void TopMoved();
    void ScrollLines(int lines);
    void UpdateScrollBar();
    void ScrollBarAction(int action);
    void SetCursor(int position, QTextCursor::MoveMode mode, bool keepX = false, bool scroll = true);
    // The caret and selection; with `scroll`, the caret's line is brought on screen.
    void Select(const Cursor& cursor, bool scroll);
    // Where a key takes the caret (Up and Down keep the column of the first of several).
    int VisualMove(int position, QTextCursor::MoveOperation operation);
    int PageMove(int position, int direction);
    void StartBlinking();
    void SelectWordAt(int position);
    // A drag or Shift+click after a double-click goes by whole words, after a triple-click by
    // whole paragraphs, as in the standard control.
    // Where a drag, a Shift+click or the drag's auto-scroll takes the selection's moving end:
    // by paragraphs, by words or by characters, as the last click began it.
    void DragSelectTo(int position, qreal x);
    void ExtendByWords(int position, qreal x);
    void ExtendByParagraphs(int position);
    // A selection made with the keyboard or the mouse goes to the primary selection (X11).
    void OfferPrimarySelection() const;
    void NotifyAccessibility(bool textChanged) const;

    std::string own_;
    const std::string* borrowed_ = nullptr;
    const char* borrowedData_ = nullptr;
    std::size_t borrowedSize_ = 0;
    // Its caches, and the viewport's size it is kept at, change under const calls.
    mutable BookLayout layout_;
    std::array<std::shared_ptr<const DisplayTransform>, kDisplayStages> stages_;

    Cursor cursor_;
    bool settingBar_ = false;
    qreal desiredX_ = -1;  // the column Up and Down keep
    int pageY_ = -1;       // the caret's place on screen that Page Up and Page Down keep

    QBasicTimer blink_;
    bool caretOn_ = true;
    QBasicTimer autoScroll_;
    QPoint lastDrag_;
    bool dragging_ = false;
    QBasicTimer tripleClick_;  // runs for a double-click's interval after a double-click
    QPoint tripleClickPoint_;
    Cursor wordOnDoubleClick_;       // the word a double-click selected, while words extend
    Cursor paragraphOnTripleClick_;  // the paragraph a triple-click selected
    int wheelPending_ = 0;
    std::function<bool(int)> continuation_;
    int speechStart_ = 0;
    int speechLength_ = 0;

    friend class BookViewAccessible;
};

}  // namespace txt
