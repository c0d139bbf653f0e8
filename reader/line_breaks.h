// The line breaks between the book (CR LF) and the text view (LF), each way in one linear pass.
#pragma once

#include <string>

namespace txt {

// Drops every CR that stands right before an LF; other CRs stay. In place.
void DropCrBeforeLf(std::u16string& text);

// Puts a CR before every LF; an LF already behind a CR gets one too, as a plain replacement
// of LF by CR LF would. In place, GBK bytes (an LF byte is never part of a GBK character).
void LfToCrLf(std::string& gbk);
// The same on UTF-16 text.
void LfToCrLf(std::u16string& text);

}  // namespace txt
