/*
 * Stores a full-text place in the named-bookmark format with an empty name. Encoding drops the
 * comma that the empty name leaves at the end, and decoding adds it back before parsing.
 */
#include "places/whole_book_place.h"

#include "places/named_bookmarks.h"

namespace txt {

Text EncodeWholeBookPlace(const BookPlace& place)
{
    Text value = EncodeBookmark(NamedBookmark{{}, place});
    value.pop_back();  // the empty name's comma
    return value;
}

std::optional<BookPlace> DecodeWholeBookPlace(std::string_view value)
{
    // An empty value means no place was stored.
    if (value.empty()) return std::nullopt;
    NamedBookmark mark;
    if (!DecodeBookmark(Text(value) + ',', mark)) return std::nullopt;
    return mark.place;
}

}  // namespace txt
