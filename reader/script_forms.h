// Finding a word typed in either script (简繁通搜): the forms a character takes in simplified,
// traditional, Taiwanese and Hong Kong writing, and a word's phrase-by-phrase conversions, from
// OpenCC's tables. The book search matches a character of the word by any of its forms, so a hit
// lies at the book's own characters.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reader/script_convert.h"

namespace txt {

class ScriptForms {
public:
    // Reads OpenCC's character tables and phrase conversions from `folder` (the installed one
    // when empty). Throws ScriptDataError.
    static std::shared_ptr<const ScriptForms> Load(const std::string& folder = {});
    // The same, read once per folder and kept for the run (for a search that runs on every key).
    static std::shared_ptr<const ScriptForms> Shared(const std::string& folder = {});

    ~ScriptForms();

    // Every form of one character (text-model bytes), the character itself first; nullptr when
    // it is written the same way in every script. Two characters match when they share a
    // simplified form: 发 matches 發 and 髮, 干 matches 乾 and 幹, 后 matches 後.
    const std::vector<std::string>* Of(std::string_view character) const;
    // Whether the text's character matches the word's character.
    bool Matches(std::string_view wordCharacter, std::string_view textCharacter) const;
    // The word (text-model bytes) first, then its conversions phrase by phrase (Taiwanese words
    // among them: 软件 and 軟體) that do not already match it character by character.
    std::vector<std::string> Variants(std::string_view word) const;

private:
    struct Phrases;
    ScriptForms();

    std::unordered_map<std::string, std::vector<std::string>> forms_;
    std::unique_ptr<Phrases> phrases_;
};

}  // namespace txt
