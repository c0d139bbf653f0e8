// The line breaks between the book (CR LF) and the text view (LF), each way in one linear pass.
#pragma once

#include <string>
#include <string_view>

namespace txt {

// Drops every CR that stands right before an LF, and a CR right before such a CR LF (the
// loading rule's CR CR LF, of a lead byte that carried a CR along, is one line break as a text
// control shows it); other CRs stay. In place.
void DropCrBeforeLf(std::u16string& text);

// The text with every line break as a text view shows it (CR LF, CR CR LF, a lone CR or LF)
// written as CR LF, everything else unchanged (an LF or CR byte is never part of a GBK or
// GB18030 character). Returns the text itself when every line break is a CR LF already, else
// the rewritten text, kept in `buffer`.
std::string_view CrLfLineBreaks(std::string_view text, std::string& buffer);

// Puts a CR before every LF; an LF already behind a CR gets one too, as a plain replacement
// of LF by CR LF would. In place, GBK bytes (an LF byte is never part of a GBK character).
void LfToCrLf(std::string& gbk);
// The same on UTF-16 text.
void LfToCrLf(std::u16string& text);

}  // namespace txt
