#include "cleaning/builtin_rules.h"

namespace txt {

namespace {

ReplaceRule Builtin(const char* id, const char* name, const char* pattern, const char* replacement = "")
{
    ReplaceRule rule;
    rule.builtin = id;
    rule.name = name;
    rule.group = "内置";
    rule.pattern = pattern;
    rule.replacement = replacement;
    rule.isRegex = true;
    rule.enabled = false;
    return rule;
}

// A short line: an ad is a line of its own, never a paragraph of the story; after a sentence's
// end, the ad that fills the rest of the line. The addresses and
// the bracketed watermarks go first, so that a sentence holding one keeps its words.
#define TXT_SHORT_LINE(words)                      \
    "^[\\s\\x{3000}]*+[^。！？!?]{0,20}?(?:" words \
    ").{0,40}$"                                    \
    "|(?<=[。！？!?”])[\\s\\x{3000}]*(?:" words ")[^。！？!?\\n]{0,40}$"

}  // namespace

const std::vector<ReplaceRule>& BuiltinRules()
{
    static const std::vector<ReplaceRule> rules = {
        Builtin("site-addresses", "网址",
                "(?:https?://|(?<![A-Za-z0-9])(?:www|wap|m)\\.)[A-Za-z0-9\\-._~/?=&%#]+"
                "|(?:ｗｗｗ|ＷＷＷ)[．.][Ａ-Ｚａ-ｚ０-９A-Za-z0-9\\-．.]+"
                "|(?<![A-Za-z0-9.@])[A-Za-z0-9\\-]{2,}\\.(?:com|net|org|cc|la|info|me|tw|cn)(?![A-Za-z0-9])"),
        Builtin("watermarks", "水印短语",
                "[（(【\\[]\\s*(?:未完待续|本章未完|最新章节|第一时间更新|请记住|手机|首发|更新最快|本书首发|"
                "天才一秒记住|一秒记住)[^）)】\\]\\n]{0,40}[)）】\\]]"
                "|(?:天才)?一秒记住[^，。！\\n]{0,30}[，,]?"),
        Builtin("chapter-end", "本章完",
                "^[\\s\\x{3000}]*+[（(【\\[]?\\s*本章完\\s*[)）】\\]]?[\\s\\x{3000}]*$"
                "|[（(【\\[]\\s*本章完\\s*[)）】\\]]"),
        Builtin("ask-votes", "求月票、求推荐票、求收藏",
                TXT_SHORT_LINE("求月票|求推荐票|求推荐|求收藏|求订阅|求打赏|求保底|求票")),
        Builtin("update-ads", "第一时间更新、最新章节",
                TXT_SHORT_LINE("第一时间更新|最新章节|最快更新|更新最快|无弹窗|首发网站|全文免费阅读")),
        Builtin("mobile-ads", "手机阅读、手机用户请访问",
                TXT_SHORT_LINE("手机阅读|手机用户请(?:访问|浏览|到)|手机看书|请记住本站|本站域名|"
                               "更多(?:TXT|txt)|(?:TXT|txt)电子书下载|小说下载|下载地址")),
        Builtin("author-ps", "作者的 PS 行", "^[\\s\\x{3000}]*+(?:PS|Ps|ps|ＰＳ|ｐｓ|P\\.S\\.)\\s*[：:.．,，].*$"),
        Builtin("decoration", "只有装饰符号的行",
                "^[\\s\\x{3000}]*+[☆★◆◇○●□■△▲▽▼※＊*=＝~～_＿#＃+＋◎◇♀♂♪♫♥♡·\\-]{3,}[\\s\\x{3000}]*$"),
    };
    return rules;
}

}  // namespace txt
