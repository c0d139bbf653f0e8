#include "settings/options.h"

#include <algorithm>
#include <charconv>

#include "platform/program_folder.h"
#include "settings/profile_file.h"

namespace txt {

std::string_view TrimBlanksAndTabs(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {
bool ParseChoice(std::string_view text, const ChoiceOption& option, std::size_t& index)
{
    text = TrimBlanksAndTabs(text);
    for (std::size_t i = 0; i < option.choices.size(); ++i) {
        if (EqualsIgnoringAsciiCase(text, option.choices[i])) {
            index = i;
            return true;
        }
    }
    return false;
}
}  // namespace

bool ParseBoolValue(std::string_view text, bool& value)
{
    text = TrimBlanksAndTabs(text);
    for (std::string_view yes : {"1", "true", "yes", "on"}) {
        if (EqualsIgnoringAsciiCase(text, yes)) return value = true, true;
    }
    for (std::string_view no : {"0", "false", "no", "off"}) {
        if (EqualsIgnoringAsciiCase(text, no)) return value = false, true;
    }
    return false;
}

bool ParseIntValue(std::string_view text, int& value)
{
    text = TrimBlanksAndTabs(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

Text ReadRunConfig(std::string_view section, std::string_view key)
{
    Text value = ReadProfileString(ConfigFilePath(), section, key);
    if (value.empty()) {
        const std::string underneath = UnderlyingConfigFilePath();
        if (!underneath.empty()) value = ReadProfileString(underneath, section, key);
    }
    return value;
}

void WriteRunConfig(std::string_view section, std::string_view key, std::string_view value)
{
    WriteProfileString(ConfigFilePath(), section, key, value);
}

OptionStore::OptionStore(Reader reader, Writer writer) : reader_(std::move(reader)), writer_(std::move(writer)) {}

OptionStore OptionStore::ForRun()
{
    // As the window reads its own settings: the read-only Config.ini beside the program gives what
    // the user's file does not hold.
    return OptionStore(ReadRunConfig, WriteRunConfig);
}

OptionStore OptionStore::ForFile(std::string path)
{
    return OptionStore(
        [path](std::string_view section, std::string_view key) { return ReadProfileString(path, section, key); },
        [path](std::string_view section, std::string_view key, std::string_view value) {
            WriteProfileString(path, section, key, value);
        });
}

Text OptionStore::Raw(std::string_view section, std::string_view key) const
{
    return reader_(section, key);
}

bool OptionStore::Get(const BoolOption& option) const
{
    bool value = option.fallback;
    return ParseBoolValue(Raw(option.section, option.key), value) ? value : option.fallback;
}

int OptionStore::Get(const IntOption& option) const
{
    int value = option.fallback;
    if (!ParseIntValue(Raw(option.section, option.key), value)) return option.fallback;
    return value < option.min || value > option.max ? option.fallback : value;
}

std::size_t OptionStore::Get(const ChoiceOption& option) const
{
    std::size_t index = option.fallback;
    return ParseChoice(Raw(option.section, option.key), option, index) ? index : option.fallback;
}

Text OptionStore::Get(const TextOption& option) const
{
    Text value = Raw(option.section, option.key);
    if (value.empty() || value.size() > option.maxBytes) return Text(option.fallback);
    return value;
}

bool OptionStore::HoldsValid(const BoolOption& option) const
{
    bool value = false;
    return ParseBoolValue(Raw(option.section, option.key), value);
}

bool OptionStore::HoldsValid(const IntOption& option) const
{
    int value = 0;
    return ParseIntValue(Raw(option.section, option.key), value) && value >= option.min && value <= option.max;
}

bool OptionStore::HoldsValid(const ChoiceOption& option) const
{
    std::size_t index = 0;
    return ParseChoice(Raw(option.section, option.key), option, index);
}

void OptionStore::Set(const BoolOption& option, bool value) const
{
    writer_(option.section, option.key, value ? "1" : "0");
}

void OptionStore::Set(const IntOption& option, int value) const
{
    writer_(option.section, option.key, std::to_string(std::clamp(value, option.min, option.max)));
}

void OptionStore::Set(const ChoiceOption& option, std::size_t index) const
{
    if (index >= option.choices.size()) index = option.fallback;
    writer_(option.section, option.key, option.choices[index]);
}

void OptionStore::Set(const TextOption& option, std::string_view value) const
{
    writer_(option.section, option.key, value);
}

}  // namespace txt
