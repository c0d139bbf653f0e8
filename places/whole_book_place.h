// The reading place of full-text mode, kept in the book's own section beside the chapter
// mode's "markid" and "startid" (which keep their meaning): the place of the first line on
// screen, as characters, a byte guess and a few characters of the text from there, so that it
// is found again in the same book read from another encoding or slightly changed.
#pragma once

#include <optional>
#include <string_view>

#include "reader/book_places.h"
#include "base/text_utils.h"
#include "settings/option_table.h"

namespace txt {

// The key in the book's own section (the option table's entry).
inline constexpr std::string_view kWholeBookPlaceKey = kFullTextPlace.key;

// "CHARACTERS,BYTEGUESS,CONTEXT", the context escaped as a named bookmark's text is.
Text EncodeWholeBookPlace(const BookPlace& place);
// None for an empty or damaged value.
std::optional<BookPlace> DecodeWholeBookPlace(std::string_view value);

}  // namespace txt
