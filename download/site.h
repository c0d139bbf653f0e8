// The novel site's rules: its addresses, the six listings that turn a page into novels, the
// search address and page count, and the download entry with the way it is taken apart again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/text_utils.h"
#include "settings/option_table.h"

namespace txt {

// The site on this machine that tools/novelsite serves, used when Config.ini names none.
inline constexpr std::string_view kDefaultSiteBase = kSiteBase.fallback;

// SiteBase: the configured value ([site] SiteBase in Config.ini) when it is not empty.
Text SiteBaseOrDefault(const Text& configured);

enum class Listing { Newest, Today, Week, Total, Category, Search };

inline constexpr int kCategoryCount = 11;
// The category's entry of the download window's list and its path; an index outside 0 to 9
// is the last row (古典, "gudian/").
Text CategoryName(int index);
Text CategoryPath(int index);
Text CategoryAddress(const Text& siteBase, int index);

// title + " 下载地址：" + link.
Text DownloadEntry(const Text& title, const Text& link);

// SiteBase + "search.aspx?keyword=" + the encoded keyword + "&where=title" when the mode text
// is exactly 标题, else "&where=content". Bytes of 0x80 and above, letters, digits and "-._~"
// go in unchanged; every other byte becomes %XX.
Text SearchAddress(const Text& siteBase, const Text& keyword, const Text& mode);
Text EncodeKeyword(const Text& keyword);

struct PageCount {
    Text text;
    std::int32_t count = 0;
};
// The pager's "1/n" of the first results page; throws Error when n is not an integer.
PageCount SearchPageCount(std::string_view firstPage);

using PageFetcher = std::function<Text(const std::string& address)>;
using EntryReceiver = std::function<void(const Text& entry)>;

// Cuts the listing's items out of the page, fetches every item's detail page through
// fetchDetail (SiteBase + the item's link path) in order, and hands each entry to the
// receiver as soon as its detail page is read. A failed fetch ends the listing with its error.
void ListNovels(Listing listing, std::string_view page, const Text& siteBase, const PageFetcher& fetchDetail,
                const EntryReceiver& receiver);

// What a double-click takes out of a list line.
struct DownloadTarget {
    Text address;   // the download link
    Text fileName;  // head + middle + "." + extension, GBK
};
DownloadTarget ParseDownloadEntry(const Text& entry);

// A file name from a page may not lead out of "down": no "\", "/" or ":" as a character of its
// own, no byte below 0x20, and not "", "." or "..".
bool IsSafeFileName(std::string_view name);

}  // namespace txt
