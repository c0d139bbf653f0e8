#include "chapters/saved_rules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "reader/chapter_rules.h"
#include "settings/option_table.h"

namespace txt {

namespace {

using json = nlohmann::json;

TextOption SavedEntry(const std::string& key)
{
    static std::set<std::string, std::less<>> keys;  // the keys outlive the views into them
    return {kSavedChapterRulesSection, *keys.insert(key).first, "", 8 * 1024};
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string StringField(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string JavaPatternToPcre(std::string_view java)
{
    std::string out;
    out.reserve(java.size());
    int classDepth = 0;
    bool quoted = false;  // inside \Q … \E
    for (std::size_t i = 0; i < java.size(); ++i) {
        const char c = java[i];
        if (quoted) {
            if (c == '\\' && i + 1 < java.size() && java[i + 1] == 'E') {
                quoted = false;
                out += "\\E";
                ++i;
            } else {
                out += c;
            }
            continue;
        }
        if (c == '\\' && i + 1 < java.size()) {
            const char n = java[i + 1];
            if (n == 'Q') {
                quoted = true;
                out += "\\Q";
                ++i;
            } else if (n == 'u' && i + 5 < java.size() && IsHex(java[i + 2]) && IsHex(java[i + 3]) &&
                       IsHex(java[i + 4]) && IsHex(java[i + 5])) {
                out += "\\x{" + std::string(java.substr(i + 2, 4)) + "}";
                i += 5;
            } else if ((n == 'p' || n == 'P') && i + 2 < java.size() && java[i + 2] == '{') {
                const std::size_t close = java.find('}', i + 3);
                if (close == std::string_view::npos) throw Error("\\p{ 没有结束的 }");
                std::string name(java.substr(i + 3, close - i - 3));
                if (name.rfind("java", 0) == 0) throw Error("不支持 Java 专有的字符类 \\p{" + name + "}");
                if (name.rfind("In", 0) == 0) throw Error("不支持按 Unicode 区块的字符类 \\p{" + name + "}");
                if (name.rfind("Is", 0) == 0) name = name.substr(2);
                out += std::string("\\") + n + "{" + name + "}";
                i = close;
            } else {
                out += c;
                out += n;
                ++i;
            }
            continue;
        }
        if (c == '[') {
            ++classDepth;
        } else if (c == ']' && classDepth > 0) {
            --classDepth;
        } else if (c == '&' && classDepth > 0 && i + 1 < java.size() && java[i + 1] == '&') {
            throw Error("不支持字符类的交集 &&");
        }
        out += c;
    }
    return out;
}

std::string SavedRuleProblem(const SavedChapterRule& rule)
{
    if (rule.name.empty()) return "规则没有名称";
    if (rule.name.size() > kMaxSavedNameBytes)
        return "名称过长（超过 " + std::to_string(kMaxSavedNameBytes) + " 字节）";
    if (rule.pattern.empty()) return "规则为空";
    if (rule.pattern.size() > kMaxSavedPatternBytes)
        return "规则过长（" + std::to_string(rule.pattern.size()) + " 字节，上限 " +
               std::to_string(kMaxSavedPatternBytes) + " 字节）";
    try {
        CheckPattern(rule.pattern);
        CheckBacktracking(rule.pattern);
    } catch (const ChapterRuleError& e) {
        if (e.kind() == ChapterRuleError::Kind::Compile)
            return "规则有误（第 " + std::to_string(e.offset()) + " 个字符处）：" + e.what();
        return e.what();
    }
    return {};
}

ChapterRulesImport ParseChapterRulesJson(std::string_view text)
{
    ChapterRulesImport result;
    if (text.size() > kMaxChapterRulesFileBytes) {
        result.refused.push_back({"", "文件过大（上限 1 MB），未导入"});
        return result;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception&) {
        result.refused.push_back({"", "文件不是有效的 JSON，未导入"});
        return result;
    }
    if (doc.is_object()) doc = json::array({doc});
    if (!doc.is_array()) {
        result.refused.push_back({"", "文件中没有规则（应为规则的数组）"});
        return result;
    }
    struct Read {
        long long order;
        std::size_t index;
        SavedChapterRule rule;
    };
    std::vector<Read> good;
    std::size_t index = 0;
    for (const json& item : doc) {
        ++index;
        const std::string label = "第 " + std::to_string(index) + " 条";
        if (!item.is_object()) {
            result.refused.push_back({label, "不是规则（应为对象）"});
            continue;
        }
        SavedChapterRule rule;
        rule.name = StringField(item, "name");
        const bool ours = item.contains("pattern");
        const std::string source = StringField(item, ours ? "pattern" : "rule");
        if (rule.name.empty()) rule.name = label;
        if (source.size() > kMaxSavedPatternBytes) {
            result.refused.push_back({rule.name, "规则过长（" + std::to_string(source.size()) + " 字节，上限 " +
                                                     std::to_string(kMaxSavedPatternBytes) + " 字节）"});
            continue;
        }
        try {
            rule.pattern = ours ? source : JavaPatternToPcre(source);
        } catch (const Error& e) {
            result.refused.push_back({rule.name, e.what()});
            continue;
        }
        if (std::string problem = SavedRuleProblem(rule); !problem.empty()) {
            result.refused.push_back({rule.name, std::move(problem)});
            continue;
        }
        long long order = static_cast<long long>(index);
        if (const auto it = item.find("serialNumber"); it != item.end() && it->is_number_integer())
            order = it->get<long long>();
        good.push_back({order, index, std::move(rule)});
    }
    std::stable_sort(good.begin(), good.end(), [](const Read& a, const Read& b) { return a.order < b.order; });
    for (Read& read : good) {
        if (result.rules.size() == kMaxSavedChapterRules) {
            result.refused.push_back({read.rule.name, "超过 " + std::to_string(kMaxSavedChapterRules) + " 条的上限"});
            continue;
        }
        result.rules.push_back(std::move(read.rule));
    }
    return result;
}

std::string ChapterRulesToJson(const std::vector<SavedChapterRule>& rules)
{
    json doc = json::array();
    int serial = 0;
    for (const SavedChapterRule& rule : rules)
        doc.push_back({{"name", rule.name},
                       {"pattern", rule.pattern},
                       {"rule", rule.pattern},
                       {"serialNumber", ++serial},
                       {"enable", true}});
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

StoredChapterRules LoadSavedChapterRules(const OptionStore& store)
{
    StoredChapterRules stored;
    int count = 0;
    if (!ParseIntValue(store.Raw(kSavedChapterRulesSection, "count"), count)) count = 0;
    count = std::clamp(count, 0, static_cast<int>(kMaxSavedChapterRules));
    for (int i = 1; i <= count; ++i) {
        const std::string line = store.Get(SavedEntry(std::to_string(i)));
        if (line.empty()) continue;
        SavedChapterRule rule;
        try {
            const json item = json::parse(line);
            rule.name = StringField(item, "name");
            rule.pattern = StringField(item, "pattern");
        } catch (const json::exception&) {
        }
        if (!SavedRuleProblem(rule).empty()) {
            stored.damaged.push_back("第 " + std::to_string(i) + " 条");
            continue;
        }
        stored.rules.push_back(std::move(rule));
    }
    return stored;
}

void SaveSavedChapterRules(const OptionStore& store, const std::vector<SavedChapterRule>& rules)
{
    int count = 0;
    for (const SavedChapterRule& rule : rules) {
        if (count == static_cast<int>(kMaxSavedChapterRules)) break;
        const json item = {{"name", rule.name}, {"pattern", rule.pattern}};
        store.Set(SavedEntry(std::to_string(++count)), item.dump(-1, ' ', true, json::error_handler_t::replace));
    }
    int old = 0;
    if (ParseIntValue(store.Raw(kSavedChapterRulesSection, "count"), old))
        for (int i = count + 1; i <= std::min(old, static_cast<int>(kMaxSavedChapterRules)); ++i)
            store.Set(SavedEntry(std::to_string(i)), "");
    store.Set(SavedEntry("count"), std::to_string(count));
}

void MergeChapterRules(std::vector<SavedChapterRule>& into, ChapterRulesImport& imported)
{
    std::vector<SavedChapterRule> taken;
    for (SavedChapterRule& rule : imported.rules) {
        const auto same = std::find_if(into.begin(), into.end(), [&](const auto& r) { return r.name == rule.name; });
        if (same != into.end()) {
            same->pattern = rule.pattern;
        } else if (into.size() < kMaxSavedChapterRules) {
            into.push_back(rule);
        } else {
            imported.refused.push_back(
                {rule.name, "已保存的规则达到 " + std::to_string(kMaxSavedChapterRules) + " 条上限"});
            continue;
        }
        taken.push_back(std::move(rule));
    }
    imported.rules = std::move(taken);
}

}  // namespace txt
