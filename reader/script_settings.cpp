#include "reader/script_settings.h"

#include <array>

namespace txt {

namespace {
static_assert(kScriptChoices.size() == static_cast<std::size_t>(Script::TaiwanPhrases) + 1);

ChoiceOption BookOption(std::string_view bookName)
{
    return {kScriptBooksSection, bookName, kScriptChoices, 0};
}
}  // namespace

Script DefaultScript(const OptionStore& store)
{
    return static_cast<Script>(store.Get(kDefaultScriptOption));
}

void SetDefaultScript(const OptionStore& store, Script script)
{
    store.Set(kDefaultScriptOption, static_cast<std::size_t>(script));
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
