#include "shell/reader_keys.h"

#include <QAction>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include "platform/qtext.h"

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

unsigned VirtualKeyOf(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return unsigned('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return unsigned('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return unsigned(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 0x09;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Pause:
            return 0x13;
        case Qt::Key_Semicolon:
            return 0xBA;
        case Qt::Key_Equal:
            return 0xBB;
        case Qt::Key_Comma:
            return 0xBC;
        case Qt::Key_Minus:
            return 0xBD;
        case Qt::Key_Period:
            return 0xBE;
        case Qt::Key_Slash:
            return 0xBF;
        case Qt::Key_QuoteLeft:
            return 0xC0;
        case Qt::Key_BracketLeft:
            return 0xDB;
        case Qt::Key_Backslash:
            return 0xDC;
        case Qt::Key_BracketRight:
            return 0xDD;
        case Qt::Key_Apostrophe:
            return 0xDE;
        case Qt::Key_MediaPlay:
        case Qt::Key_MediaTogglePlayPause:
            return 0xB3;
        case Qt::Key_MediaStop:
            return 0xB2;
        case Qt::Key_MediaNext:
            return 0xB0;
        case Qt::Key_MediaPrevious:
            return 0xB1;
        case Qt::Key_VolumeMute:
            return 0xAD;
        case Qt::Key_VolumeDown:
            return 0xAE;
        case Qt::Key_VolumeUp:
            return 0xAF;
        default:
            return 0;
    }
}

std::optional<KeyCombination> CombinationOf(QKeyCombination key)
{
    KeyCombination combination;
    const Qt::KeyboardModifiers held = key.keyboardModifiers();
    if (held & Qt::ControlModifier) combination.modifiers |= kModControl;
    if (held & Qt::AltModifier) combination.modifiers |= kModAlt;
    if (held & Qt::ShiftModifier) combination.modifiers |= kModShift;
    if (held & Qt::MetaModifier) combination.modifiers |= kModWin;
    combination.virtualKey = VirtualKeyOf(key.key());
    if (!combination.virtualKey) return std::nullopt;
    return combination;
}

QString CommandName(const QString& text)
{
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)|&|\\.\\.\\.$"));
    return QString(text).remove(accelerator).trimmed();
}

const std::vector<std::pair<const char*, const char*>>& TextViewKeys()
{
    static const std::vector<std::pair<const char*, const char*>> keys = {
        {"Ctrl+Home", "到正文开头"}, {"Ctrl+End", "到正文末尾"}, {"PgDown", "下一页"},         {"PgUp", "上一页"},
        {"Space", "下一页"},         {"Shift+Space", "上一页"},  {"Ctrl+C", "复制选中的文字"}, {"Ctrl+A", "全选"}};
    return keys;
}

std::vector<WindowKey> WindowKeysOf(QWidget* window)
{
    std::vector<WindowKey> keys;
    const auto add = [&keys](const KeyCombination& combination, const QString& command) {
        for (const WindowKey& key : keys) {
            if (key.combination == combination) return;
        }
        keys.push_back({combination, command.toStdString()});
    };
    if (!window) return keys;
    // The menus open with Alt and their letter.
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        for (QAction* menu : main->menuBar()->actions()) {
            const QString text = menu->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= text.size()) continue;
            if (const unsigned vk = VirtualKeyOf(text.at(amp + 1).toUpper().unicode()))
                add({kModAlt, vk}, QStringLiteral("%1菜单").arg(CommandName(text)));
        }
    }
    for (QAction* action : window->findChildren<QAction*>()) {
        const QString name = CommandName(action->text()).isEmpty() ? action->objectName() : CommandName(action->text());
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut.isEmpty()) continue;
            if (const auto combination = CombinationOf(shortcut[0])) add(*combination, name);
        }
    }
    for (const auto& [key, what] : TextViewKeys()) {
        if (const auto combination = ParseKeyCombination(key)) add(*combination, QString::fromUtf8(what));
    }
    return keys;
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

QString ReaderKeys::Refusal(KeyAction action) const
{
    const auto index = static_cast<std::size_t>(action);
    if (!bindings_.fellBack[index]) return {};
    return QStringLiteral("Config.ini 中 [keys] %1=%2 未注册：%3。已使用默认值 %4。")
        .arg(QString::fromUtf8(KeyActionOf(action).option.key.data(), qsizetype(KeyActionOf(action).option.key.size())),
             ToQ(bindings_.storedName[index]), QString::fromStdString(bindings_.reason[index]),
             QString::fromStdString(FormatKeyCombination(DefaultCombination(action))));
}

GlobalKeyCheck ReaderKeys::Check(KeyAction action, const KeyCombination& combination) const
{
    const std::vector<WindowKey> keys = windowKeys_ ? windowKeys_() : std::vector<WindowKey>{};
    GlobalKeyCheck check = CheckGlobalKey(combination, keys);
    if (check.rule == GlobalKeyRule::WindowKey && bindings_[action] == combination) return {};
    return check;
}

unsigned ReaderKeys::UnshiftedKey(unsigned nativeScanCode) const
{
    return layer_->UnshiftedKey(nativeScanCode);
}

QString ReaderKeys::Problems() const
{
    QStringList lines;
    for (const KeyActionInfo& info : KeyActions()) {
        const QString refusal = Refusal(info.action);
        if (!refusal.isEmpty()) lines << KeyActionLabel(info.action) + QStringLiteral("：") + refusal;
    }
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
