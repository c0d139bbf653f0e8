// Themes of the main window: day, night, sepia and the user's own colours. A theme colours the
// view (through the same two values that 背景 and 字体 store), the chapter list, the status bar,
// the menus and the scroll bars.
#pragma once

#include "reader/reader_parts.h"
#include "comfort/reading_options.h"

namespace txt {


// Colours the window by a theme; System gives the window its own colours back and the view the
// background and font colour stored by 背景 and 字体.
void ApplyTheme(const ReaderParts& parts, ThemeKind kind, const ThemeColors& colors);
// The stored theme, at start-up after the stored appearance.
void ApplyStoredTheme(const ReaderParts& parts);
// Keeps a theme: its name, a custom theme's colours, and its background and text colour as the
// values 背景 and 字体 store.
void StoreTheme(const ReaderParts& parts, ThemeKind kind, const ThemeColors& colors);

}  // namespace txt
