// The extensions' settings: each one a typed entry (section, key, default, range) read and
// written through one accessor. A value that is missing, damaged or out of range reads as the
// entry's default; nothing else is touched.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/text_utils.h"

namespace txt {

// Stored as "1" or "0"; "true"/"false", "yes"/"no" and "on"/"off" are read too.
struct BoolOption {
    std::string_view section;
    std::string_view key;
    bool fallback = false;
};

// A decimal integer in [min, max].
struct IntOption {
    std::string_view section;
    std::string_view key;
    int fallback = 0;
    int min = 0;
    int max = 0;
};

// One of a fixed list of names, stored as the name (matched without regard to letter case); read
// as its index in the list.
struct ChoiceOption {
    std::string_view section;
    std::string_view key;
    std::span<const std::string_view> choices;
    std::size_t fallback = 0;
};

// Free text (GBK) of at most maxBytes bytes; a longer stored value reads as the default.
struct TextOption {
    std::string_view section;
    std::string_view key;
    std::string_view fallback;
    std::size_t maxBytes = 1024;
};

// The same entry in another section: per-book values live in the book's own section.
template <class Option>
Option InSection(Option option, std::string_view section)
{
    option.section = section;
    return option;
}

// The text without the blanks and tabs around it, and equality but for the case of ASCII
// letters: how names and values of settings are compared.
std::string_view TrimBlanksAndTabs(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Parsers of stored values; nothing when the text is not a value of the kind.
bool ParseBoolValue(std::string_view text, bool& value);
bool ParseIntValue(std::string_view text, int& value);  // optional sign, decimal digits, blanks around

// This run's Config.ini, asked at every call (tests set the program's folder anew). Where the
// settings moved to the user's folder, a Config.ini next to the program that may not be written
// gives what the user's file does not hold (an empty value counts as none); writes go to the
// user's file.
Text ReadRunConfig(std::string_view section, std::string_view key);
void WriteRunConfig(std::string_view section, std::string_view key, std::string_view value);

// Where the values live: this run's Config.ini, or any reader and writer (tests, other files).
class OptionStore {
public:
    using Reader = std::function<Text(std::string_view section, std::string_view key)>;
    using Writer = std::function<void(std::string_view section, std::string_view key, std::string_view value)>;

    OptionStore(Reader reader, Writer writer);
    // Config.ini of this run, its path asked at every call.
    static OptionStore ForRun();
    // A profile file of the given path.
    static OptionStore ForFile(std::string path);

    bool Get(const BoolOption& option) const;
    int Get(const IntOption& option) const;
    std::size_t Get(const ChoiceOption& option) const;
    Text Get(const TextOption& option) const;
    // Whether a value is stored and is a valid value of the entry (for saying a value was damaged).
    bool HoldsValid(const BoolOption& option) const;
    bool HoldsValid(const IntOption& option) const;
    bool HoldsValid(const ChoiceOption& option) const;

    // Writing throws Error when the file cannot be written, as every settings write does.
    void Set(const BoolOption& option, bool value) const;
    void Set(const IntOption& option, int value) const;  // clamped into [min, max]
    void Set(const ChoiceOption& option, std::size_t index) const;
    void Set(const TextOption& option, std::string_view value) const;
    // The raw stored text ("" when none).
    Text Raw(std::string_view section, std::string_view key) const;

private:
    Reader reader_;
    Writer writer_;
};

}  // namespace txt
