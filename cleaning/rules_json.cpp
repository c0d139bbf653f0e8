#include "cleaning/rules_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace txt {

namespace {

using Json = nlohmann::json;

std::string TextField(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return it->dump();
    throw std::runtime_error(std::string("字段 ") + key + " 不是文本");
}

bool BoolField(const Json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer()) return it->get<long long>() != 0;
    if (it->is_string()) {
        const std::string s = it->get<std::string>();
        if (s == "true" || s == "1") return true;
        if (s == "false" || s == "0") return false;
    }
    throw std::runtime_error(std::string("字段 ") + key + " 不是真假值");
}

int IntField(const Json& object, const char* key, int fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (it->is_number()) return static_cast<int>(std::clamp(it->get<double>(), -1e9, 1e9));
    throw std::runtime_error(std::string("字段 ") + key + " 不是数字");
}

ReplaceRule RuleOf(const Json& object)
{
    if (!object.is_object()) throw std::runtime_error("不是一条规则（应是 JSON 对象）");
    ReplaceRule rule;
    rule.pattern = TextField(object, "pattern");
    rule.name = TextField(object, "name");
    if (rule.name.empty()) rule.name = rule.pattern;
    rule.group = TextField(object, "group");
    rule.replacement = TextField(object, "replacement");
    rule.scope = TextField(object, "scope");
    rule.excludeScope = TextField(object, "excludeScope");
    rule.isRegex = BoolField(object, "isRegex", true);
    rule.onText = BoolField(object, "scopeContent", true);
    rule.onTitles = BoolField(object, "scopeTitle", false);
    rule.enabled = BoolField(object, "isEnabled", true);
    rule.order = IntField(object, "order", IntField(object, "sortOrder", 0));
    rule.timeoutMs = IntField(object, "timeoutMillisecond", 0);
    if (rule.pattern.empty()) throw std::runtime_error("没有 pattern（要替换的内容）");
    return rule;
}

Json JsonOf(const ReplaceRule& rule)
{
    return Json{{"name", rule.name},
                {"group", rule.group},
                {"pattern", rule.pattern},
                {"replacement", rule.replacement},
                {"scope", rule.scope},
                {"scopeTitle", rule.onTitles},
                {"scopeContent", rule.onText},
                {"excludeScope", rule.excludeScope},
                {"isEnabled", rule.enabled},
                {"isRegex", rule.isRegex},
                {"timeoutMillisecond", rule.timeoutMs},
                {"order", rule.order}};
}

std::string Label(const Json& item, std::size_t index)
{
    std::string name;
    if (item.is_object()) {
        const auto it = item.find("name");
        if (it != item.end() && it->is_string()) name = it->get<std::string>();
    }
    return name.empty() ? "第 " + std::to_string(index + 1) + " 条" : name;
}

}  // namespace

RulesImport ParseRulesJson(std::string_view json)
{
    RulesImport result;
    Json document = Json::parse(json.begin(), json.end(), nullptr, false);
    if (document.is_discarded()) {
        result.refused.push_back({"", "不是有效的 JSON 文件"});
        return result;
    }
    if (!document.is_array()) document = Json::array({document});
    std::vector<std::pair<std::size_t, ReplaceRule>> good;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const Json& item = document[i];
        try {
            ReplaceRule rule = RuleOf(item);
            const std::string problem = RuleProblem(rule);
            if (!problem.empty()) {
                result.refused.push_back({Label(item, i), problem});
                continue;
            }
            good.emplace_back(i, std::move(rule));
        } catch (const std::exception& e) {
            result.refused.push_back({Label(item, i), e.what()});
        }
    }
    // By "order" where the file gives one; the file's own order otherwise.
    std::stable_sort(good.begin(), good.end(),
                     [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    for (auto& [index, rule] : good) result.rules.push_back(std::move(rule));
    return result;
}

std::string RulesToJson(const std::vector<ReplaceRule>& rules)
{
    Json array = Json::array();
    for (const ReplaceRule& rule : rules) array.push_back(JsonOf(rule));
    return array.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string RuleToLine(const ReplaceRule& rule)
{
    Json object = JsonOf(rule);
    if (!rule.builtin.empty()) object["builtin"] = rule.builtin;
    return object.dump(-1, ' ', true, Json::error_handler_t::replace);
}

bool RuleFromLine(std::string_view line, ReplaceRule& rule)
{
    const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (object.is_discarded()) return false;
    try {
        rule = RuleOf(object);
        rule.builtin = TextField(object, "builtin");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace txt
