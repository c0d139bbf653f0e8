// Hot keys where the platform offers none: every registration fails, nothing is ever delivered.
#include <map>
#include <mutex>
#include <string>

#include "platform/hotkeys.h"

namespace txt {
namespace {
class NoHotKeys final : public GlobalHotKeys {
public:
    HotKeyStatus Bind(int, unsigned, unsigned, const char*, const char*) override { return HotKeyStatus::NotAvailable; }
    void Unregister(int) override {}
};
}  // namespace

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::CreateNone()
{
    return std::make_unique<NoHotKeys>();
}

#if !defined(_WIN32)
unsigned short AddGlobalAtom(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, unsigned short> atoms;
    std::lock_guard lock(mutex);
    const auto [it, added] = atoms.emplace(name, static_cast<unsigned short>(0xC000 + atoms.size()));
    return it->second;
}
#endif

}  // namespace txt
