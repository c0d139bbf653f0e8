/*
 * Turns the novel site's pages into download entries and builds its addresses. ListNovels takes
 * the row of fixed rules for the Listing and cuts the list out of the page between two GBK marks;
 * for Search it takes the whole page instead. It then matches the items with a compiled PCRE
 * pattern and fetches each item's detail page through the caller's fetcher to find the download
 * link. ParseDownloadEntry takes apart again the entries that DownloadEntry builds. Fixed Chinese
 * texts are converted from UTF-8 to GBK so they compare with the site's GBK bytes.
 */
#include "download/site.h"

// PCRE2 requires the code unit width before its header; 8 makes the patterns run on the raw GBK
// bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <vector>

#include "platform/codepage.h"

namespace txt {
namespace {

// A fixed text of the site, written in UTF-8 here, as GBK bytes.
Text G(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// One listing's cutting rules. The list lies between listStart and listEnd, and each item matches
// itemPattern. The link path runs from linkStart to the next quote, and the download link follows
// downloadStart in the detail page. wholePage skips the list cut, and cleanTitle strips red font
// tags from the title.
struct ListingRules {
    Text listStart, listEnd;
    const char* itemPattern;
    const char* linkStart;
    const char* downloadStart;
    const char* titleStart;
    const char* titleEnd;
    bool wholePage = false;
    bool cleanTitle = false;
};

const ListingRules& RulesOf(Listing listing)
{
    // Rows follow the order of Listing's enumerators, because RulesOf indexes by the enumerator's
    // value. Each TOP60 list ends where the next ranking's heading begins, and the total ranking
    // runs to </html>.
    static const ListingRules rules[] = {
        {G("<b>最新TOP60</b></td>"), G("<b>今日TOP60</b>"), "<li><a.*?>.*?</a></li>", "<a href=\"",
         "</li><li><a href=\"", "\">", "</a></li>"},
        {G("<b>今日TOP60</b>"), G("<b>本周TOP60</b>"), "<li><a.*?>.*?</a></li>", "<a href=\"", "</li><li><a href=\"",
         "\">", "</a></li>"},
        {G("<b>本周TOP60</b>"), G("<b>总榜TOP60</b></td>"), "<li><a.*?>.*?</a></li>", "<a href=\"",
         "</li><li><a href=\"", "\">", "</a></li>"},
        {G("<b>总榜TOP60</b></td>"), "</html>", "<li><a.*?>.*?</a></li>", "<a href=\"", "</li><li><a href=\"", "\">",
         "</a></li>"},
        {G("本类本周排行榜"), G("分类文章列表"), "<li><a.*?>.*?</a></li>", "<a href=\"../", "</li><li><a href=\"",
         "\">", "</a>"},
        {Text(), Text(), "<div class=\"title\">.*?</a></div>", "<a href=\"", "</script></li><li><a href=\"",
         "\"_blank\">", "</a></div>", true, true},
    };
    return rules[static_cast<int>(listing)];
}

// The item pattern as the reader's patterns are used: PCRE on the bytes, every newline
// convention (so "." matches none of CR, LF, VT, FF and 0x85), no empty match accepted.
class ItemPattern {
public:
    // On a compile failure the context is freed here, since a constructor that throws never
    // reaches the destructor.
    explicit ItemPattern(const char* pattern)
    {
        context_ = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context_, PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset, context_);
        if (!code_) {
            pcre2_compile_context_free(context_);
            throw Error("The item pattern does not compile.");
        }
        match_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~ItemPattern()
    {
        pcre2_match_data_free(match_);
        pcre2_code_free(code_);
        pcre2_compile_context_free(context_);
    }
    ItemPattern(const ItemPattern&) = delete;
    ItemPattern& operator=(const ItemPattern&) = delete;

    // Every match in order, each search resuming where the previous match ended.
    template <typename F>
    void ForEach(std::string_view text, F&& onItem) const
    {
        PCRE2_SIZE start = 0;
        // PCRE2_NOTEMPTY refuses a zero-length match, so each match ends past its start and the
        // loop always advances. The loop stops at the first failing search (rc < 0), which
        // includes "no match".
        while (start <= text.size()) {
            const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                                       PCRE2_NOTEMPTY, match_, nullptr);
            if (rc < 0) return;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_);
            // The view points into text, so the callback must copy it; ListNovels does so into a
            // Text.
            onItem(text.substr(ovector[0], ovector[1] - ovector[0]));
            start = ovector[1];
        }
    }

private:
    pcre2_compile_context* context_ = nullptr;
    pcre2_code* code_ = nullptr;
    pcre2_match_data* match_ = nullptr;
};

}  // namespace

Text SiteBaseOrDefault(const Text& configured)
{
    return configured.empty() ? Text(kDefaultSiteBase) : configured;
}

Text CategoryName(int index)
{
    static const char* names[kCategoryCount] = {"都市、言情", "武侠、玄幻", "科幻、穿越", "恐怖、灵异",
                                                "推理、侦探", "现代、官场", "历史、军事", "影视、游戏",
                                                "管理、励志", "文学",       "古典"};
    // Indexes outside 0 to 10 fall to the last row: CategoryName(11) and CategoryName(-1) both
    // give 古典.
    return G(names[(index >= 0 && index < kCategoryCount) ? index : kCategoryCount - 1]);
}

Text CategoryPath(int index)
{
    static const char* paths[kCategoryCount] = {"yanqing/", "wuxia/",   "kehuan/", "kongbu/", "tuili/", "dushi/",
                                                "lishi/",   "wangyou/", "lizhi/",  "wenxue/", "gudian/"};
    return paths[(index >= 0 && index < kCategoryCount) ? index : kCategoryCount - 1];
}

Text CategoryAddress(const Text& siteBase, int index)
{
    return siteBase + CategoryPath(index);
}

Text DownloadEntry(const Text& title, const Text& link)
{
    return title + G(" 下载地址：") + link;
}

Text EncodeKeyword(const Text& keyword)
{
    static const char* hex = "0123456789ABCDEF";
    Text out;
    for (const char ch : keyword) {
        const auto b = static_cast<unsigned char>(ch);
        // GBK bytes of 0x80 and above pass through raw. A space (0x20) becomes %20 and '&' (0x26)
        // becomes %26, which keeps it from splitting the query.
        const bool plain = b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           b == '-' || b == '.' || b == '_' || b == '~';
        if (plain) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0x0F]);
        }
    }
    return out;
}

Text SearchAddress(const Text& siteBase, const Text& keyword, const Text& mode)
{
    // Static, so the conversion runs once. The mode is compared byte for byte, so any other text,
    // 内容 included, selects content search.
    static const Text title = G("标题");
    return siteBase + "search.aspx?keyword=" + EncodeKeyword(keyword) +
           (mode == title ? "&where=title" : "&where=content");
}

PageCount SearchPageCount(std::string_view firstPage)
{
    PageCount result;
    // A first page holding "<ul><li class=\"p_total\">1/7</li>" gives the text "7" and the count
    // 7.
    result.text = ExtractBetween(firstPage, "<ul><li class=\"p_total\">1/", "</li>");
    result.count = ParseInteger(result.text);
    return result;
}

void ListNovels(Listing listing, std::string_view page, const Text& siteBase, const PageFetcher& fetchDetail,
                const EntryReceiver& receiver)
{
    const ListingRules& rules = RulesOf(listing);
    const Text list = rules.wholePage ? Text(page) : ExtractBetween(page, rules.listStart, rules.listEnd);
    const ItemPattern pattern(rules.itemPattern);
    // The items are collected first: fetching and the receiver may take long, and the list
    // text is not needed after the matching.
    std::vector<Text> items;
    pattern.ForEach(list, [&items](std::string_view item) { items.emplace_back(item); });
    for (const Text& item : items) {
        // For Category, linkStart includes "../", so an href of "../x.html" is joined to siteBase
        // as "x.html".
        const Text linkPath = ExtractBetween(item, rules.linkStart, "\"");
        const Text detail = fetchDetail(siteBase + linkPath);
        const Text link = ExtractBetween(detail, rules.downloadStart, "\"");
        Text title = ExtractBetween(item, rules.titleStart, rules.titleEnd);
        if (rules.cleanTitle) {
            title = ReplaceAllIgnoreCase(title, "<font color=\"red\">", "");
            title = ReplaceAllIgnoreCase(title, "</font>", "");
        }
        receiver(DownloadEntry(title, link));
    }
}

// The address is rebuilt as the text after the mark up to the last ten characters, plus those ten.
// With a title of ten or more characters, head plus middle is the title and the space before the
// mark. A title X with a link ending in ".txt" then gives "X .txt".
DownloadTarget ParseDownloadEntry(const Text& entry)
{
    static const Text addressMark = G("下载地址：");
    static const Text nameMark = G("下载地址");
    DownloadTarget target;
    const Text tail = RightChars(entry, 10);
    target.address = ExtractBetween(entry, addressMark, tail) + tail;
    const Text head = LeftChars(entry, 10);
    const Text middle = ExtractBetween(entry, head, nameMark);
    const Text extension = RightChars(entry, 3);
    target.fileName = head + middle + "." + extension;
    return target;
}

bool IsSafeFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;  // the folder itself or the one above
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        // A lead byte consumes its trail byte only when the trail is a valid GBK trail, so a '\\'
        // (0x5C) inside a character passes. In 0x81 0x2F, by contrast, the 0x2F is checked next
        // and refused as '/'. A lead byte at the very end is checked alone.
        if (IsLeadByte(b) && i + 1 < name.size()) {
            const auto trail = static_cast<unsigned char>(name[i + 1]);
            // The second byte belongs to the character; a byte that cannot end a GBK character
            // is converted on its own, so it is checked on its own.
            if (trail >= 0x40 && trail != 0x7F && trail != 0xFF) ++i;
            continue;
        }
        if (b < 0x20 || b == '\\' || b == '/' || b == ':') return false;
    }
    return true;
}

}  // namespace txt
