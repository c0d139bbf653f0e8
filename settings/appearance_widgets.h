// Colour values on widgets: the conversions and the view's background, shared by the appearance
// commands and the themes.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

class QAbstractScrollArea;
class QWidget;

namespace txt {

// A colour value as a colour; a system colour value (top byte 0xFF) as the palette's.
QColor ColorFromValue(std::int32_t value);
std::int32_t ValueFromColor(const QColor& color);
void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color);
// The view's background, on the view and on its viewport.
void SetViewBackground(QAbstractScrollArea* view, const QColor& color);

}  // namespace txt
