#include "places/named_bookmarks.h"

#include <charconv>
#include <cstdio>

#include "settings/profile_file.h"

namespace txt {

namespace {

bool NeedsEscape(unsigned char b)
{
    return b < 0x21 || b == '%' || b == ',' || b == '"' || b == '\'' || b == 0x7F;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ParseInt64(std::string_view text, std::int64_t& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// The comma-separated fields of a stored value.
std::vector<std::string_view> Fields(std::string_view value)
{
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = value.find(',', from);
        fields.push_back(value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return fields;
}

TextOption Entry(const Text& section, const Text& key)
{
    return TextOption{section, key, "", kMaxStoredBytes};
}

}  // namespace

Text BookmarkSection(std::string_view bookName)
{
    return Text(kBookmarksSectionPrefix) + Text(bookName);
}

Text EscapeValue(std::string_view text)
{
    Text out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (NeedsEscape(b)) {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", b);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

bool UnescapeValue(std::string_view value, Text& text)
{
    text.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return false;
        const int high = HexDigit(value[i + 1]);
        const int low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

Text EncodeBookmark(const NamedBookmark& mark)
{
    return std::to_string(mark.place.characters) + ',' + std::to_string(mark.place.byteGuess) + ',' +
           EscapeValue(mark.place.context) + ',' + EscapeValue(mark.name);
}

bool DecodeBookmark(std::string_view value, NamedBookmark& mark)
{
    const std::vector<std::string_view> fields = Fields(value);
    if (fields.size() != 4) return false;
    NamedBookmark decoded;
    if (!ParseInt64(fields[0], decoded.place.characters) || decoded.place.characters < 0) return false;
    if (!ParseInt64(fields[1], decoded.place.byteGuess) || decoded.place.byteGuess < 0) return false;
    if (!UnescapeValue(fields[2], decoded.place.context) || !UnescapeValue(fields[3], decoded.name)) return false;
    mark = std::move(decoded);
    return true;
}

std::vector<NamedBookmark> LoadBookmarks(const OptionStore& store, std::string_view bookName)
{
    const Text section = BookmarkSection(bookName);
    int count = 0;
    const bool counted =
        ParseIntValue(store.Raw(section, kBookmarkCountKey), count) && count >= 0 && count <= kMaxBookmarks;
    std::vector<NamedBookmark> marks;
    for (int i = 1; i <= (counted ? count : kMaxBookmarks); ++i) {
        const Text value = store.Raw(section, std::to_string(i));
        if (value.empty()) {
            if (!counted) break;  // without a count, the first missing entry ends the list
            continue;
        }
        NamedBookmark mark;
        if (DecodeBookmark(value, mark)) marks.push_back(std::move(mark));
    }
    return marks;
}

void SaveBookmarks(const OptionStore& store, std::string_view bookName, const std::vector<NamedBookmark>& marks)
{
    const Text section = BookmarkSection(bookName);
    const int stored = [&] {
        int count = 0;
        return ParseIntValue(store.Raw(section, kBookmarkCountKey), count) && count >= 0 && count <= kMaxBookmarks
                   ? count
                   : 0;
    }();
    const int count = static_cast<int>(std::min<std::size_t>(marks.size(), kMaxBookmarks));
    for (int i = 0; i < count; ++i) {
        const Text key = std::to_string(i + 1);
        store.Set(Entry(section, key), EncodeBookmark(marks[static_cast<std::size_t>(i)]));
    }
    // Entries behind the list are emptied (an empty value reads as none), whatever the count said.
    for (int i = count + 1; i <= stored || !store.Raw(section, std::to_string(i)).empty(); ++i) {
        const Text key = std::to_string(i);
        store.Set(Entry(section, key), "");
    }
    const Text countKey(kBookmarkCountKey);
    store.Set(Entry(section, countKey), std::to_string(count));
}

}  // namespace txt
