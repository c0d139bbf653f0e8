#include "shell/reader_keys.h"

#include <QGuiApplication>
#include <QStringList>

namespace txt {

QString HotKeyStatusText(HotKeyStatus status)
{
    switch (status) {
        case HotKeyStatus::Registered:
            return QStringLiteral("已注册");
        case HotKeyStatus::HeldByAnother:
            return QStringLiteral("已被其他程序占用");
        case HotKeyStatus::Refused:
            return QStringLiteral("系统拒绝注册");
        case HotKeyStatus::NoSuchKey:
            return QStringLiteral("键盘上没有这个键");
        case HotKeyStatus::NotAvailable:
            return QStringLiteral("此桌面不支持全局快捷键");
    }
    return {};
}

QString KeyActionLabel(KeyAction action)
{
    const std::string_view label = KeyActionOf(action).label;
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

ReaderKeys::ReaderKeys(std::unique_ptr<GlobalHotKeys> layer, std::array<int, kKeyActionCount> ids,
                       ActionHandler handler, QObject* parent)
    : QObject(parent), layer_(std::move(layer)), ids_(ids), handler_(std::move(handler))
{
    desktopBinds_ = ChooseHotKeyLayer(QGuiApplication::platformName()) == HotKeyLayer::Portal;
    status_.fill(HotKeyStatus::NotAvailable);
    layer_->SetHandler([this](int id, unsigned) { Deliver(id); });
}

ReaderKeys::~ReaderKeys()
{
    Release();
}

void ReaderKeys::Deliver(int id)
{
    // The action is known by the registration's identifier: a desktop that binds the keys itself
    // may deliver them under any combination.
    for (const KeyActionInfo& info : KeyActions()) {
        if (ids_[static_cast<std::size_t>(info.action)] == id && held_[static_cast<std::size_t>(info.action)]) {
            if (handler_) handler_(info.action, id);
            return;
        }
    }
}

HotKeyStatus ReaderKeys::BindOne(KeyAction action, const KeyCombination& combination)
{
    const auto index = static_cast<std::size_t>(action);
    const KeyActionInfo& info = KeyActionOf(action);
    const std::string portal(info.portal);
    const std::string label(info.label);
    const HotKeyStatus status =
        layer_->Bind(ids_[index], combination.modifiers, combination.virtualKey, portal.c_str(), label.c_str());
    held_[index] = status == HotKeyStatus::Registered;
    return status;
}

void ReaderKeys::Register(const KeyBindings& bindings)
{
    bindings_ = bindings;
    // The previous chapter's key first, as the reader always registered them.
    for (const KeyActionInfo& info : KeyActions())
        status_[static_cast<std::size_t>(info.action)] = BindOne(info.action, bindings_[info.action]);
}

void ReaderKeys::Release()
{
    for (KeyAction action : {KeyAction::NextChapter, KeyAction::PreviousChapter, KeyAction::BossKey}) {
        const auto index = static_cast<std::size_t>(action);
        if (held_[index]) layer_->Unregister(ids_[index]);
        held_[index] = false;
    }
}

HotKeyStatus ReaderKeys::Rebind(KeyAction action, const KeyCombination& combination)
{
    const auto index = static_cast<std::size_t>(action);
    if (held_[index]) layer_->Unregister(ids_[index]);
    held_[index] = false;
    const HotKeyStatus status = BindOne(action, combination);
    if (status == HotKeyStatus::Registered) {
        bindings_[action] = combination;
        status_[index] = status;
        return status;
    }
    // The old binding stays, registered as before when it was.
    status_[index] = BindOne(action, bindings_[action]);
    return status;
}

void ReaderKeys::Suspend()
{
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        if (held_[i]) layer_->Unregister(ids_[i]);
        held_[i] = false;
    }
}

void ReaderKeys::Resume()
{
    for (const KeyActionInfo& info : KeyActions()) {
        const auto index = static_cast<std::size_t>(info.action);
        if (!held_[index] && status_[index] == HotKeyStatus::Registered) BindOne(info.action, bindings_[info.action]);
    }
}

QString ReaderKeys::Problems() const
{
    QStringList lines;
    for (const KeyActionInfo& info : KeyActions()) {
        const HotKeyStatus status = Status(info.action);
        // A desktop without global keys is no news: the keys were never there.
        if (status == HotKeyStatus::Registered || status == HotKeyStatus::NotAvailable) continue;
        lines << QStringLiteral("%1 %2：%3")
                     .arg(KeyActionLabel(info.action),
                          QString::fromStdString(FormatKeyCombination(bindings_[info.action])),
                          HotKeyStatusText(status));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace txt
