#include "comfort/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>

#include <QMainWindow>

#include "reader/book_view.h"
#include "settings/appearance_values.h"
#include "settings/appearance_widgets.h"
#include "settings/profile_file.h"

namespace txt {

namespace {

// The application's style, with check boxes and radio buttons drawn so that an unchecked one
// stands out on a dark window: the usual style outlines them a shade darker than the window,
// which on a dark window is dark on dark. Where the window is light it draws as before.
class ReadableIndicatorStyle : public QProxyStyle {
public:
    explicit ReadableIndicatorStyle(const QString& key) : QProxyStyle(key) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
        const QColor window = option->palette.color(QPalette::Window);
        if (window.lightness() >= 128) return;
        // The outline in the text's own colour, which the theme keeps readable on the window.
        const QColor outline = option->palette.color(QPalette::Active, QPalette::WindowText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, element == PE_IndicatorRadioButton);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(outline, 1));
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(box);
        else
            painter->drawRect(box);
        painter->restore();
    }
};

void UseReadableIndicators()
{
    if (dynamic_cast<ReadableIndicatorStyle*>(QApplication::style())) return;
    QApplication::setStyle(new ReadableIndicatorStyle(QApplication::style()->name()));
}

QPalette ThemePalette(const ThemeColors& colors)
{
    const QColor base = ColorFromValue(colors.background);
    const QColor text = ColorFromValue(colors.text);
    const QColor selection = ColorFromValue(colors.selection);
    // The window's own surfaces a little apart from the text's background.
    const QColor window = colors.dark ? base.lighter(135) : base.darker(106);
    QPalette palette(window, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, colors.dark ? base.lighter(115) : base.darker(103));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, colors.dark ? text.darker(150) : text.lighter(150));
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, IsDarkColor(ValueFromColor(selection)) ? Qt::white : Qt::black);
    palette.setColor(QPalette::Light, window.lighter(125));
    palette.setColor(QPalette::Midlight, window.lighter(112));
    palette.setColor(QPalette::Mid, colors.dark ? window.lighter(160) : window.darker(130));
    palette.setColor(QPalette::Dark, colors.dark ? window.darker(140) : window.darker(160));
    palette.setColor(QPalette::Shadow, colors.dark ? QColor(0, 0, 0) : window.darker(220));
    const QColor dimmed = colors.dark ? text.darker(170) : text.lighter(220);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    return palette;
}

void SetViewColors(const ReaderParts& parts, const QColor& background, const QColor& text, const QColor* selection)
{
    SetViewBackground(parts.view, background);
    SetPaletteColor(parts.view, QPalette::Text, text);
    QPalette palette = parts.view->palette();
    if (selection) {
        palette.setColor(QPalette::Highlight, *selection);
        palette.setColor(QPalette::HighlightedText,
                         IsDarkColor(ValueFromColor(*selection)) ? QColor(Qt::white) : QColor(Qt::black));
    } else {
        palette.setColor(QPalette::Highlight, parts.window->palette().color(QPalette::Highlight));
        palette.setColor(QPalette::HighlightedText, parts.window->palette().color(QPalette::HighlightedText));
    }
    parts.view->setPalette(palette);
    parts.view->viewport()->update();
}

}  // namespace

void ApplyTheme(const ReaderParts& parts, ThemeKind kind, const ThemeColors& colors)
{
    // The palette goes to the whole program, so that the widgets that the frame style sheet
    // polished (the chapter list, the status bar, the scroll bars), the menus and the dialogs
    // take it too; the program's own palette comes back without a theme.
    static const QPalette programPalette = QApplication::palette();
    // Every dialog of the program (font, file, colour, message boxes) has readable check boxes
    // on a dark window.
    if (colors.dark) UseReadableIndicators();
    QApplication::setPalette(kind == ThemeKind::System || kind == ThemeKind::Day ? programPalette
                                                                                 : ThemePalette(colors));
    // The frame style sheet fixed the palettes of the widgets it polished: polished anew, they
    // take the new one.
    if (QWidget* client = parts.window->centralWidget()) client->setStyleSheet(client->styleSheet());
    if (kind == ThemeKind::System) {
        // The view as 背景 and 字体 left it.
        const Text background = ReadRunConfig(kBackColorSection, kBackColorKey);
        const Text text = ReadRunConfig(kFontSection, kFontColorKey);
        const QColor backgroundColor = ColorFromValue(background.empty() ? kWhiteColorValue : ParseInteger(background));
        const QColor textColor =
            text.empty() ? QApplication::palette().color(QPalette::Text) : ColorFromValue(ParseInteger(text));
        SetViewColors(parts, backgroundColor, textColor, nullptr);
        return;
    }
    const QColor selection = ColorFromValue(colors.selection);
    SetViewColors(parts, ColorFromValue(colors.background), ColorFromValue(colors.text), &selection);
}

void ApplyStoredTheme(const ReaderParts& parts)
{
    const OptionStore store = OptionStore::ForRun();
    const auto kind = static_cast<ThemeKind>(store.Get(kTheme));
    if (kind == ThemeKind::System) return;  // the look without a theme: nothing to change
    ThemeColors colors = ReadThemeColors(store, kind);
    // The view keeps what 背景 and 字体 stored since (they may have been chosen after the theme).
    const Text background = ReadRunConfig(kBackColorSection, kBackColorKey);
    const Text text = ReadRunConfig(kFontSection, kFontColorKey);
    int value = 0;
    if (ParseIntValue(background, value)) colors.background = value;
    if (ParseIntValue(text, value)) colors.text = value;
    ApplyTheme(parts, kind, colors);
}

void StoreTheme(const ReaderParts& parts, ThemeKind kind, const ThemeColors& colors)
{
    const OptionStore store = OptionStore::ForRun();
    store.Set(kTheme, static_cast<std::size_t>(kind));
    if (kind == ThemeKind::Custom) {
        store.Set(kCustomBackground, colors.background);
        store.Set(kCustomText, colors.text);
        store.Set(kCustomSelection, colors.selection);
    }
    if (kind == ThemeKind::System) return;
    WriteRunConfig(kBackColorSection, kBackColorKey, IntegerToText(colors.background));
    WriteRunConfig(kFontSection, kFontColorKey, IntegerToText(colors.text));
    parts.commands.TextColorChosen(ColorFromValue(colors.text));
}

}  // namespace txt
