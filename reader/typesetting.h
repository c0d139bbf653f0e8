// How the text view sets its lines: spacing, margins, indent and blank lines. Drawing only:
// positions, copying and saving stay in the book's own characters. The defaults draw the text
// exactly as without any of it.
#pragma once

namespace txt {

struct Typesetting {
    int lineSpacingPercent = 100;  // line pitch, in percent of the font's line height
    int paragraphSpacing = 0;      // extra pixels after each paragraph
    int leftMargin = 0;            // pixels, besides the view's own margin
    int rightMargin = 0;
    int maxWidth = 0;             // the widest a line may be, centred; 0 for no limit
    bool uniformIndent = false;   // every paragraph starts with two full-width blanks
    bool hideBlankLines = false;  // paragraphs of blanks alone take no room

    friend bool operator==(const Typesetting&, const Typesetting&) = default;
};

}  // namespace txt
