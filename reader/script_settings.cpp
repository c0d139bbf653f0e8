#include "reader/script_settings.h"

#include <array>

namespace txt {

namespace {
// In the order of Script.
constexpr std::array<std::string_view, 6> kChoices = {"none", "t2s", "s2t", "s2tw", "s2hk", "s2twp"};

ChoiceOption DefaultOption()
{
    return {kScriptSettingsSection, "default", kChoices, 0};
}

ChoiceOption BookOption(std::string_view bookName)
{
    return {kScriptBooksSection, bookName, kChoices, 0};
}
}  // namespace

Script DefaultScript(const OptionStore& store)
{
    return static_cast<Script>(store.Get(DefaultOption()));
}

void SetDefaultScript(const OptionStore& store, Script script)
{
    store.Set(DefaultOption(), static_cast<std::size_t>(script));
}

Script BookScript(const OptionStore& store, std::string_view bookName)
{
    if (store.Raw(kScriptBooksSection, bookName).empty()) return DefaultScript(store);
    return static_cast<Script>(store.Get(BookOption(bookName)));
}

void SetBookScript(const OptionStore& store, std::string_view bookName, Script script)
{
    store.Set(BookOption(bookName), static_cast<std::size_t>(script));
}

}  // namespace txt
