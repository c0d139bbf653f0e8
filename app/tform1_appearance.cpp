// Appearance of the text view: the font and background commands and the start-up step that
// applies the stored values again.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPalette>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "settings/appearance_values.h"
#include "settings/appearance_widgets.h"

namespace txt {

namespace {

// The design-time character height, which Windows also takes for a font height of 0.
constexpr int kDesignPixelHeight = 12;

// A system colour (top byte 0xFF) by its index, as the platform's colour type reads it.
QColor SystemColor(int index)
{
    const QPalette palette = QApplication::palette();
    switch (index) {
        case 4:
            return palette.color(QPalette::Window);  // menu
        case 5:
            return palette.color(QPalette::Base);  // window
        case 7:
            return palette.color(QPalette::WindowText);  // menu text
        case 8:
            return palette.color(QPalette::Text);  // window text
        case 13:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:
            return palette.color(QPalette::Button);  // button face
        case 16:
            return palette.color(QPalette::Dark);  // button shadow
        case 18:
            return palette.color(QPalette::ButtonText);
        case 20:
            return palette.color(QPalette::Light);  // button highlight
        case 23:
            return palette.color(QPalette::ToolTipText);
        case 24:
            return palette.color(QPalette::ToolTipBase);
        default:
            return palette.color(QPalette::Window);
    }
}

// A font's character height in pixels, whether it was given in points or in pixels.
int PixelHeight(const QFont& font, int dpi)
{
    if (font.pixelSize() > 0) return font.pixelSize();
    return MulDivRounded(static_cast<int>(font.pointSizeF() * 100.0 + 0.5), dpi, 7200);
}

// A height of 0 or below cannot be shown as it stands: a negative one is a cell height on
// Windows, about the same size, and 0 asks for the default.
void SetPixelHeight(QFont& font, int pixels)
{
    if (pixels < 0) pixels = -pixels;
    font.setPixelSize(pixels > 0 ? pixels : kDesignPixelHeight);
}

}  // namespace

QColor ColorFromValue(std::int32_t value)
{
    if (IsSystemColorValue(value)) return SystemColor(SystemColorIndex(value));
    const Rgb rgb = RgbFromColorValue(value);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

std::int32_t ValueFromColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return ColorValueFromRgb(Rgb{rgb.red(), rgb.green(), rgb.blue()});
}

void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// The view's background is drawn by its viewport, whose palette the frame style sheet of an
// ancestor fixed when it was polished: the view's own palette no longer reaches it, so the
// colour goes to both.
void SetViewBackground(QAbstractScrollArea* view, const QColor& color)
{
    SetPaletteColor(view, QPalette::Base, color);
    SetPaletteColor(view->viewport(), QPalette::Base, color);
    view->viewport()->update();
}

void TForm1::F1Click()
{
    const std::optional<FontChoice> chosen = Dialogs::ChooseFont(this, dlgFont1_);
    if (!chosen) return;
    dlgFont1_ = *chosen;
    const int dpi = redt1_->logicalDpiY();
    const int pixels = PixelHeight(chosen->font, dpi);
    QFont font = chosen->font;
    SetPixelHeight(font, pixels);
    redt1_->setFont(font);
    SetPaletteColor(redt1_, QPalette::Text, chosen->color);

    WriteConfig(kFontSection, kFontSizeKey, IntegerToText(PointsFromPixels(pixels, dpi)));
    WriteConfig(kFontSection, kFontColorKey, IntegerToText(ValueFromColor(chosen->color)));
    WriteConfig(kFontSection, kFontNameKey, TypefaceName(FromQ(chosen->font.family())));
}

void TForm1::B1Click()
{
    const std::optional<QColor> chosen = Dialogs::ChooseColor(this, dlgColor1_);
    if (!chosen) return;
    dlgColor1_ = *chosen;
    SetViewBackground(redt1_, *chosen);
    WriteConfig(kBackColorSection, kBackColorKey, IntegerToText(ValueFromColor(*chosen)));
}

// Each step changes one attribute; a value that is not a number ends the step by its error,
// which the creation handler swallows.
void TForm1::ApplyStoredAppearance()
{
    Text v = ReadConfig(kBackColorSection, kBackColorKey);
    SetViewBackground(redt1_, v.empty() ? ColorFromValue(kWhiteColorValue) : ColorFromValue(ParseInteger(v)));

    v = ReadConfig(kFontSection, kFontColorKey);
    if (!v.empty()) {
        const QColor color = ColorFromValue(ParseInteger(v));
        SetPaletteColor(redt1_, QPalette::Text, color);
        dlgFont1_.color = color;
    }

    v = ReadConfig(kFontSection, kFontSizeKey);
    if (!v.empty()) {
        const int pixels = PixelsFromPoints(ParseInteger(v), redt1_->logicalDpiY());
        QFont font = redt1_->font();
        SetPixelHeight(font, pixels);
        redt1_->setFont(font);
        SetPixelHeight(dlgFont1_.font, pixels);
    }

    v = ReadConfig(kFontSection, kFontNameKey);
    if (!v.empty()) {
        const QString family = ToQ(TypefaceName(v));
        QFont font = redt1_->font();
        font.setFamily(family);
        redt1_->setFont(font);
        dlgFont1_.font.setFamily(family);
    }
}

}  // namespace txt
