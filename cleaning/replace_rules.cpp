#include "cleaning/replace_rules.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "cleaning/unicode_text.h"

namespace txt {

namespace {

// Ordinary prose a usable rule leaves mostly as it is.
constexpr std::u16string_view kProse[] = {
    u"　　他转过身来，看着窗外的雨，半晌没有说话。",
    u"　　“你回来了？”母亲从厨房里探出头，手上还沾着面粉。",
    u"　　这一年的冬天来得特别早，城外的河面上结了厚厚的冰，孩子们在冰上跑来跑去。",
    u"　　He said nothing, and the rain went on falling over the quiet town.",
};

// Lines on which a pattern that backtracks without end shows it.
std::u16string Probe(char16_t c, char16_t last)
{
    return std::u16string(64, c) + last;
}

std::u16string_view Trimmed(std::u16string_view s)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::u16string> Words(std::string_view list)
{
    std::vector<std::u16string> words;
    std::u16string word;
    for (const char16_t c : Utf8ToUtf16(list)) {
        if (c == u',' || c == u';' || c == u'，' || c == u'；' || c == u'\n') {
            if (!Trimmed(word).empty()) words.emplace_back(Trimmed(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!Trimmed(word).empty()) words.emplace_back(Trimmed(word));
    return words;
}

bool NameHoldsOne(std::u16string_view name, const std::vector<std::u16string>& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const std::u16string& w) { return name.find(w) != std::u16string_view::npos; });
}

}  // namespace

bool AppliesToBook(const ReplaceRule& rule, std::string_view bookName)
{
    const std::u16string name = Utf8ToUtf16(bookName);
    const std::vector<std::u16string> scope = Words(rule.scope);
    if (!scope.empty() && !NameHoldsOne(name, scope)) return false;
    return !NameHoldsOne(name, Words(rule.excludeScope));
}

struct CompiledRules::Rule {
    std::string name;
    std::u16string literal;  // a plain rule's text
    std::u16string replacement;
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    mutable std::atomic<bool> overLimit = false;

    ~Rule()
    {
        pcre2_code_free(code);
        pcre2_match_context_free(context);
    }
};

CompiledRules::~CompiledRules() = default;

namespace {

// The rule compiled, or the reason it cannot be.
struct Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    std::string problem;
};

Compiled CompilePattern(const std::u16string& pattern)
{
    Compiled out;
    int error = 0;
    PCRE2_SIZE offset = 0;
    out.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                             &error, &offset, nullptr);
    if (!out.code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, 256);
        std::u16string text;
        for (const PCRE2_UCHAR* m = message; *m; ++m) text += static_cast<char16_t>(*m);
        out.problem = "表达式有误（第 " + std::to_string(offset) + " 个字符）：" + Utf16ToUtf8(text);
        return out;
    }
    pcre2_jit_compile(out.code, PCRE2_JIT_COMPLETE);  // without JIT it still runs, only slower
    std::uint32_t minLength = 0;
    pcre2_pattern_info(out.code, PCRE2_INFO_MINLENGTH, &minLength);
    if (minLength == 0) out.problem = "能匹配空文本（会在每个位置替换）";
    out.context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(out.context, kRuleMatchLimit);
    pcre2_set_depth_limit(out.context, kRuleMatchLimit / 10);
    return out;
}

// $0..$9 of a regular expression's replacement, \x as x.
void AppendReplacement(std::u16string& out, std::u16string_view replacement, std::u16string_view subject,
                       const PCRE2_SIZE* ov, int groups)
{
    for (std::size_t k = 0; k < replacement.size(); ++k) {
        const char16_t c = replacement[k];
        if (c == u'\\' && k + 1 < replacement.size()) {
            out += replacement[++k];
        } else if (c == u'$' && k + 1 < replacement.size() && replacement[k + 1] >= u'0' &&
                   replacement[k + 1] <= u'9') {
            const int g = replacement[++k] - u'0';
            if (g < groups && ov[2 * g] != PCRE2_UNSET)
                out.append(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        } else {
            out += c;
        }
    }
}

}  // namespace

bool CompiledRules::ApplyOne(const Rule& rule, std::u16string_view text, std::u16string& out, PositionMap& map,
                             std::vector<std::pair<int, int>>* hits) const
{
    out.clear();
    std::size_t done = 0;  // text before this is in `out`
    const auto replaced = [&](std::size_t from, std::size_t to, auto&& append) {
        out.append(text.substr(done, from - done));
        const std::size_t shownFrom = out.size();
        append();
        map.AddStretch(static_cast<int>(from), static_cast<int>(to - from), static_cast<int>(shownFrom),
                       static_cast<int>(out.size() - shownFrom));
        if (hits) hits->emplace_back(static_cast<int>(from), static_cast<int>(to));
        done = to;
    };
    if (!rule.code) {
        for (std::size_t at = text.find(rule.literal); at != std::u16string_view::npos;
             at = text.find(rule.literal, done)) {
            replaced(at, at + rule.literal.size(), [&] { out += rule.replacement; });
        }
    } else {
        pcre2_match_data* match = pcre2_match_data_create(10, nullptr);
        const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        std::size_t start = 0;
        while (start <= text.size()) {
            const int rc = pcre2_match(rule.code, subject, text.size(), start, 0, match, rule.context);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) {  // the match limit, or another failure: this text without the rule
                pcre2_match_data_free(match);
                rule.overLimit = true;
                map = PositionMap();
                out.assign(text);
                if (hits) hits->clear();
                return false;
            }
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match);
            const std::size_t from = ov[0], to = ov[1];
            if (to <= from) {  // an empty match (after \K and such) replaces nothing
                start = from + 1;
                continue;
            }
            replaced(from, to, [&] { AppendReplacement(out, rule.replacement, text, ov, rc == 0 ? 10 : rc); });
            start = to;
        }
        pcre2_match_data_free(match);
    }
    out.append(text.substr(done));
    return true;
}

std::string RuleProblem(const ReplaceRule& rule)
{
    if (rule.pattern.empty()) return "没有要替换的内容";
    if (rule.pattern.size() > 4000) return "表达式太长";
    if (!rule.isRegex) return {};
    const std::vector<ReplaceRule> one{[&] {
        ReplaceRule r = rule;
        r.enabled = true;
        r.scope.clear();
        r.excludeScope.clear();
        r.onText = true;
        return r;
    }()};
    std::vector<RefusedRule> refused;
    CompiledRules::Compile(one, {}, RuleTarget::Text, &refused);
    return refused.empty() ? std::string() : refused.front().reason;
}

std::shared_ptr<const CompiledRules> CompiledRules::Compile(const std::vector<ReplaceRule>& rules,
                                                            std::string_view bookName, RuleTarget target,
                                                            std::vector<RefusedRule>* refused)
{
    std::shared_ptr<CompiledRules> set(new CompiledRules);
    const auto refuse = [&](const ReplaceRule& r, std::string reason) {
        if (refused) refused->push_back({r.name, std::move(reason)});
    };
    for (const ReplaceRule& r : rules) {
        if (!r.enabled || !(target == RuleTarget::Text ? r.onText : r.onTitles) || !AppliesToBook(r, bookName))
            continue;
        auto rule = std::make_unique<Rule>();
        rule->name = r.name;
        rule->replacement = Utf8ToUtf16(r.replacement);
        if (r.pattern.empty()) {
            refuse(r, "没有要替换的内容");
            continue;
        }
        if (r.pattern.size() > 4000) {
            refuse(r, "表达式太长");
            continue;
        }
        if (!r.isRegex) {
            rule->literal = Utf8ToUtf16(r.pattern);
        } else {
            Compiled c = CompilePattern(Utf8ToUtf16(r.pattern));
            rule->code = c.code;
            rule->context = c.context;
            if (!c.problem.empty()) {
                refuse(r, c.problem);
                continue;
            }
        }
        // Tried on lines that show runaway backtracking, and on ordinary prose.
        std::u16string out;
        PositionMap map;
        bool usable = true;
        for (const std::u16string& probe : {Probe(u'a', u'!'), Probe(u'中', u'!'), Probe(0x3000, u'x')}) {
            if (!set->ApplyOne(*rule, probe, out, map)) {
                refuse(r, "回溯过多，超过了匹配上限（灾难性的表达式）");
                usable = false;
                break;
            }
            map = PositionMap();
        }
        if (!usable) continue;
        std::size_t before = 0, after = 0;
        for (const std::u16string_view prose : kProse) {
            set->ApplyOne(*rule, prose, out, map);
            map = PositionMap();
            before += prose.size();
            after += std::min(out.size(), prose.size());
        }
        if (after < before / 2) {
            refuse(r, "会删去大部分正文（连普通的句子也会被删掉）");
            continue;
        }
        rule->overLimit = false;
        set->rules_.push_back(std::move(rule));
    }
    return set;
}

std::u16string CompiledRules::Apply(std::u16string_view text, PositionMap& map) const
{
    map = PositionMap();
    std::u16string current(text), next;
    for (const auto& rule : rules_) {
        PositionMap step;
        if (!ApplyOne(*rule, current, next, step)) continue;
        if (step.IsIdentity()) continue;
        map = PositionMap::Compose(map, step);
        current.swap(next);
    }
    return current;
}

std::vector<std::string> CompiledRules::OverLimit() const
{
    std::vector<std::string> names;
    for (const auto& rule : rules_)
        if (rule->overLimit) names.push_back(rule->name);
    return names;
}

void CompiledRules::AddMatches(std::u16string_view line, std::vector<RuleMatches>& into, int context) const
{
    if (into.size() != rules_.size()) {
        into.assign(rules_.size(), {});
        for (std::size_t r = 0; r < rules_.size(); ++r) into[r].name = rules_[r]->name;
    }
    std::u16string current(line), next;
    for (std::size_t r = 0; r < rules_.size(); ++r) {
        RuleMatches& m = into[r];
        std::vector<std::pair<int, int>> hits;
        PositionMap map;
        ApplyOne(*rules_[r], current, next, map, &hits);
        m.count += static_cast<int>(hits.size());
        for (std::size_t k = 0; k < hits.size() && m.samples.size() < 3; ++k) {
            const int from = std::max(0, hits[k].first - context);
            const int to = std::min(static_cast<int>(current.size()), hits[k].second + context);
            m.samples.push_back(current.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        }
        current.swap(next);
    }
}

}  // namespace txt
