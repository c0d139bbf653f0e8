#include "reader/script_forms.h"

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>
#include <opencc/SerializableDict.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/codepage.h"
#include "reader/book_search.h"

namespace txt {

namespace {

// Characters that read the same under another name: Taiwanese and Hong Kong variants back to
// the standard traditional character.
constexpr const char* kVariantsBack[] = {"TWVariantsRev.ocd2", "HKVariantsRev.ocd2"};
// Traditional to simplified, one character at a time: what two characters must share.
constexpr const char* kToSimplified = "TSCharacters.ocd2";
// Every character a conversion writes or reads.
constexpr const char* kCharacterTables[] = {"STCharacters.ocd2",  "TSCharacters.ocd2", "TWVariants.ocd2",
                                            "TWVariantsRev.ocd2", "HKVariants.ocd2",   "HKVariantsRev.ocd2"};
// The word as each script writes it, phrase by phrase; the Taiwanese ones also change words.
constexpr const char* kWordConversions[] = {"s2t", "t2s", "s2twp", "tw2sp"};

bool OneCharacter(const std::string& utf8)
{
    if (utf8.empty()) return false;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return utf8.size() == length;
}

using Table = std::map<std::string, std::set<std::string>>;  // a character and what it becomes

Table ReadTable(const std::string& folder, const char* file)
{
    const std::string path = folder + "/" + file;
    Table table;
    ReadScriptData(path, [&] {
        const opencc::MarisaDictPtr dict = opencc::SerializableDict::NewFromFile<opencc::MarisaDict>(path);
        const opencc::LexiconPtr lexicon = dict->GetLexicon();
        for (const std::unique_ptr<opencc::DictEntry>& entry : *lexicon) {
            const std::string key = entry->Key();
            if (!OneCharacter(key)) continue;
            for (const std::string& value : entry->Values()) {
                if (OneCharacter(value)) table[key].insert(value);
            }
        }
    });
    return table;
}

std::vector<std::string> Characters(std::string_view text)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharacterBytes(text, i);
        characters.emplace_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

}  // namespace

struct ScriptForms::Phrases {
    std::vector<opencc::ConverterPtr> converters;
};

ScriptForms::ScriptForms() : phrases_(std::make_unique<Phrases>()) {}
ScriptForms::~ScriptForms() = default;

std::shared_ptr<const ScriptForms> ScriptForms::Load(const std::string& folderGiven)
{
    const std::string folder = folderGiven.empty() ? ScriptConverter::DefaultDataFolder() : folderGiven;
    std::shared_ptr<ScriptForms> forms(new ScriptForms());

    // A character's simplified forms: through its standard traditional form, if it is a variant.
    Table back;
    for (const char* file : kVariantsBack) {
        for (auto& [key, values] : ReadTable(folder, file)) back[key].insert(values.begin(), values.end());
    }
    const Table simplified = ReadTable(folder, kToSimplified);
    std::set<std::string> characters;
    for (const char* file : kCharacterTables) {
        for (const auto& [key, values] : ReadTable(folder, file)) {
            characters.insert(key);
            characters.insert(values.begin(), values.end());
        }
    }
    std::map<std::string, std::set<std::string>> simplifiedOf, sharing;
    for (const std::string& c : characters) {
        std::set<std::string> standard = {c};
        if (const auto it = back.find(c); it != back.end()) standard.insert(it->second.begin(), it->second.end());
        std::set<std::string>& out = simplifiedOf[c];
        for (const std::string& s : standard) {
            const auto it = simplified.find(s);
            if (it == simplified.end()) {
                out.insert(s);
            } else {
                out.insert(it->second.begin(), it->second.end());
            }
        }
        for (const std::string& s : out) sharing[s].insert(c);
    }
    for (const auto& [c, targets] : simplifiedOf) {
        std::set<std::string> others;
        for (const std::string& s : targets) {
            const std::set<std::string>& group = sharing[s];
            others.insert(group.begin(), group.end());
        }
        others.erase(c);
        if (others.empty()) continue;
        std::vector<std::string> list = {Utf8ToGb18030(c)};
        for (const std::string& other : others) list.push_back(Utf8ToGb18030(other));
        forms->forms_.emplace(list.front(), std::move(list));
    }

    for (const char* name : kWordConversions) {
        const std::string path = folder + "/" + name + ".json";
        ReadScriptData(path, [&] {
            opencc::Config config;
            forms->phrases_->converters.push_back(config.NewFromFile(path));
        });
    }
    return forms;
}

std::shared_ptr<const ScriptForms> ScriptForms::Shared(const std::string& folder)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const ScriptForms>> loaded;
    const std::lock_guard lock(mutex);
    if (const auto it = loaded.find(folder); it != loaded.end()) return it->second;
    auto forms = Load(folder);  // a failure is not kept: the data may be installed meanwhile
    loaded.emplace(folder, forms);
    return forms;
}

const std::vector<std::string>* ScriptForms::Of(std::string_view character) const
{
    const auto it = forms_.find(std::string(character));
    return it == forms_.end() ? nullptr : &it->second;
}

bool ScriptForms::Matches(std::string_view wordCharacter, std::string_view textCharacter) const
{
    if (wordCharacter == textCharacter) return true;
    const std::vector<std::string>* forms = Of(wordCharacter);
    return forms && std::find(forms->begin(), forms->end(), textCharacter) != forms->end();
}

std::vector<std::string> ScriptForms::Variants(std::string_view word) const
{
    std::vector<std::string> variants = {std::string(word)};
    if (word.empty()) return variants;
    std::vector<std::vector<std::string>> kept = {Characters(word)};
    const std::string utf8 = Gb18030ToUtf8(word);
    for (const opencc::ConverterPtr& converter : phrases_->converters) {
        std::string converted;
        try {
            converted = Utf8ToGb18030(converter->Convert(utf8));
        } catch (...) {
            continue;  // a word OpenCC cannot take is looked for as typed
        }
        const std::vector<std::string> characters = Characters(converted);
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const std::vector<std::string>& k) {
            if (k.size() != characters.size()) return false;
            for (std::size_t i = 0; i < k.size(); ++i) {
                if (!Matches(k[i], characters[i])) return false;
            }
            return true;
        });
        if (known) continue;
        kept.push_back(characters);
        variants.push_back(converted);
    }
    return variants;
}

}  // namespace txt
