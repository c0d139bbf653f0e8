#include "shell/keys_page.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/qtext.h"
#include "shell/reader_keys.h"

namespace txt {

namespace {
QString Name(const KeyCombination& combination)
{
    return QString::fromStdString(FormatKeyCombination(combination));
}

QString ObjectName(const char* prefix, KeyAction action)
{
    const std::string_view key = KeyActionOf(action).option.key;
    return QLatin1String(prefix) + QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}
}  // namespace

KeyRecorder::KeyRecorder(QWidget* parent) : QPushButton(parent)
{
    setMinimumWidth(160);
    setAutoDefault(false);  // Enter on it is the dialog's 确定
    connect(this, &QPushButton::clicked, this, [this] {
        if (!recording_) StartRecording();
    });
}

void KeyRecorder::SetCombination(const KeyCombination& combination)
{
    shown_ = combination;
    if (!recording_) setText(Name(combination));
}

void KeyRecorder::StartRecording()
{
    recording_ = true;
    setText(QStringLiteral("请按下组合键…"));
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    emit RecordingStarted();
}

void KeyRecorder::Finish(std::optional<KeyCombination> combination)
{
    if (!recording_) return;
    recording_ = false;
    releaseKeyboard();
    setText(Name(shown_));
    emit Recorded(combination);
}

bool KeyRecorder::event(QEvent* event)
{
    if (recording_ && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        event->accept();  // the window's own shortcuts do not take the key being recorded
        return true;
    }
    return QPushButton::event(event);
}

void KeyRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!recording_) return QPushButton::keyPressEvent(event);
    const int key = event->key();
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return;  // a modifier alone: the combination is not complete yet
        default:
            break;
    }
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) && held == Qt::NoModifier) {
        // Neither is a global key; each does what it does in any dialog.
        Finish(std::nullopt);
        if (QWidget* dialog = window(); dialog != this) {
            QKeyEvent again(QEvent::KeyPress, key, event->modifiers(), event->text());
            QCoreApplication::sendEvent(dialog, &again);
        }
        return;
    }
    KeyCombination combination;
    if (held & Qt::ControlModifier) combination.modifiers |= kModControl;
    if (held & Qt::AltModifier) combination.modifiers |= kModAlt;
    if (held & Qt::ShiftModifier) combination.modifiers |= kModShift;
    if (held & Qt::MetaModifier) combination.modifiers |= kModWin;
    combination.virtualKey = VirtualKeyOf(key);
    // Shift with a digit or punctuation key comes as the character it types ("@" for Shift+2):
    // the key itself is bound, with Shift, as the X11 layer grabs it.
    if (!combination.virtualKey && (held & Qt::ShiftModifier)) {
        if (unshift_) combination.virtualKey = unshift_(event->nativeScanCode());
        if (!combination.virtualKey && key > 0 && key < 0x80) combination.virtualKey = UnshiftedKeyOf(char32_t(key));
    }
    Finish(combination);  // a key that has no name comes with virtual key 0
}

void KeyRecorder::focusOutEvent(QFocusEvent* event)
{
    Finish(std::nullopt);
    QPushButton::focusOutEvent(event);
}

KeysPage::KeysPage(QWidget* parent, ReaderKeys* keys, QWidget* window)
    : SettingsPage(parent), keys_(keys), window_(window)
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("keysIntro"));
    intro->setWordWrap(true);
    intro->setText(keys_->DesktopBindsKeys()
                       ? QStringLiteral("在此桌面上，全局按键由桌面绑定：请在桌面的系统设置中更改。")
                       : QStringLiteral("全局按键在任何程序处于前台时都有效，并且会从所有程序夺走这个键，"
                                        "所以须带 Ctrl、Alt 或 Win（只带 Shift 不够），F13–F24 和媒体键除外；"
                                        "阅读器窗口自己的按键也不能用作全局按键。\n"
                                        "点击按钮，然后按下新的组合键；按 Enter 确定，按 Esc 取消。"));
    layout->addWidget(intro);

    auto* grid = new QGridLayout;
    int row = 0;
    for (const KeyActionInfo& info : KeyActions()) {
        Row& r = rows_[static_cast<std::size_t>(info.action)];
        grid->addWidget(new QLabel(KeyActionLabel(info.action), this), row, 0);
        r.recorder = new KeyRecorder(this);
        r.recorder->setObjectName(ObjectName("key", info.action));
        r.recorder->setEnabled(!keys_->DesktopBindsKeys());
        r.recorder->SetUnshift([this](unsigned scanCode) { return keys_->UnshiftedKey(scanCode); });
        grid->addWidget(r.recorder, row, 1);
        // Below its key, across the page: a reason is often longer than a line.
        r.status = new QLabel(this);
        r.status->setObjectName(ObjectName("status", info.action));
        r.status->setWordWrap(true);
        r.status->setStyleSheet(QStringLiteral("color: #b00000"));
        r.status->hide();
        grid->addWidget(r.status, row + 1, 1, 1, 2);
        grid->setColumnStretch(2, 1);
        const KeyAction action = info.action;
        connect(r.recorder, &KeyRecorder::RecordingStarted, this, [this] { keys_->Suspend(); });
        connect(r.recorder, &KeyRecorder::Recorded, this, [this, action](std::optional<KeyCombination> combination) {
            keys_->Resume();
            if (combination) Record(action, *combination);
        });
        row += 2;
    }
    layout->addLayout(grid);

    auto* defaults = new QPushButton(QStringLiteral("恢复默认按键"), this);
    defaults->setObjectName(QStringLiteral("keysDefaults"));
    defaults->setEnabled(!keys_->DesktopBindsKeys());
    connect(defaults, &QPushButton::clicked, this, [this] {
        for (const KeyActionInfo& info : KeyActions()) Record(info.action, DefaultCombination(info.action));
    });
    layout->addWidget(defaults, 0, Qt::AlignLeft);

    layout->addWidget(new QLabel(QStringLiteral("阅读器的全部按键："), this));
    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(QStringLiteral("keyList"));
    list_->setHorizontalHeaderLabels({QStringLiteral("按键"), QStringLiteral("作用"), QStringLiteral("范围")});
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(list_, 1);
}

void KeysPage::Load()
{
    const std::vector<WindowKey> windowKeys = keys_->WindowKeys();
    const KeyBindings stored = ReadKeyBindings(OptionStore::ForRun(), windowKeys);
    for (const KeyActionInfo& info : KeyActions()) {
        const auto index = static_cast<std::size_t>(info.action);
        notes_[index].clear();
        if (stored.fellBack[index]) {
            const std::string_view key = info.option.key;
            notes_[index] = QStringLiteral("Config.ini 中 [keys] %1=%2 未注册：%3。已使用默认值 %4。")
                                .arg(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())),
                                     ToQ(stored.storedName[index]), QString::fromStdString(stored.reason[index]),
                                     Name(DefaultCombination(info.action)));
        }
        rows_[index].recorder->SetCombination(keys_->Bindings()[info.action]);
        ShowStatus(info.action);
    }
    FillKeyList();
}

void KeysPage::ShowStatus(KeyAction action)
{
    const auto index = static_cast<std::size_t>(action);
    QStringList lines;
    if (!notes_[index].isEmpty()) lines << notes_[index];
    const HotKeyStatus status = keys_->Status(action);
    if (status != HotKeyStatus::Registered && !keys_->DesktopBindsKeys())
        lines << Name(keys_->Bindings()[action]) + QStringLiteral(" 无法注册：") + HotKeyStatusText(status);
    SetStatus(action, lines.join(QLatin1Char('\n')));
}

void KeysPage::SetStatus(KeyAction action, const QString& text)
{
    QLabel* status = rows_[static_cast<std::size_t>(action)].status;
    status->setText(text);
    status->setVisible(!text.isEmpty());
}

void KeysPage::Record(KeyAction action, const KeyCombination& combination)
{
    const auto index = static_cast<std::size_t>(action);
    const KeyCombination old = keys_->Bindings()[action];
    QString said;
    if (const GlobalKeyCheck check = keys_->Check(action, combination); !check) {
        const QString name = Name(combination);
        said = (name.isEmpty() ? QString() : name + QStringLiteral(" 不能用作全局按键："))
                   .append(QString::fromStdString(RefusalText(check)))
                   .append(QStringLiteral("，仍使用 %1。").arg(Name(old)));
    } else if (const std::optional<KeyAction> other = keys_->Bindings().TakenBy(action, combination)) {
        said = QStringLiteral("%1 已用于“%2”，仍使用 %3。").arg(Name(combination), KeyActionLabel(*other), Name(old));
    } else if (combination != old || keys_->Status(action) != HotKeyStatus::Registered) {
        const HotKeyStatus status = keys_->Rebind(action, combination);
        if (status != HotKeyStatus::Registered) {
            said = QStringLiteral("%1 无法注册：%2，仍使用 %3。")
                       .arg(Name(combination), HotKeyStatusText(status), Name(keys_->Bindings()[action]));
        } else {
            notes_[index].clear();
            emit Changed();
        }
    }
    rows_[index].recorder->SetCombination(keys_->Bindings()[action]);
    if (said.isEmpty())
        ShowStatus(action);
    else
        SetStatus(action, said);
    FillKeyList();
}

void KeysPage::Save()
{
    const OptionStore store = OptionStore::ForRun();
    const KeyBindings stored = ReadKeyBindings(store, keys_->WindowKeys());
    bool differs = false;
    for (std::size_t i = 0; i < kKeyActionCount; ++i)
        differs = differs || stored.fellBack[i] || stored.combinations[i] != keys_->Bindings().combinations[i];
    // Nothing written while nothing changed: a file without [keys] keeps being the defaults.
    if (differs) WriteKeyBindings(store, keys_->Bindings());
}

void KeysPage::Revert()
{
    const KeyBindings stored = ReadKeyBindings(OptionStore::ForRun(), keys_->WindowKeys());
    for (const KeyActionInfo& info : KeyActions()) {
        if (keys_->Bindings()[info.action] != stored[info.action]) keys_->Rebind(info.action, stored[info.action]);
    }
}

void KeysPage::FillKeyList()
{
    struct Line {
        QString key, what, where;
    };
    std::vector<Line> lines;
    for (const KeyActionInfo& info : KeyActions())
        lines.push_back({Name(keys_->Bindings()[info.action]), KeyActionLabel(info.action), QStringLiteral("全局")});
    // The window's own keys: every command with a shortcut, whoever added it.
    QSet<QString> seen;
    const QRegularExpression accelerator(QStringLiteral("\\(&.\\)|&|\\.\\.\\.$"));
    for (QAction* action : window_->findChildren<QAction*>()) {
        for (const QKeySequence& shortcut : action->shortcuts()) {
            const QString key = shortcut.toString(QKeySequence::PortableText);
            if (key.isEmpty() || seen.contains(key)) continue;
            seen.insert(key);
            QString what = action->text().remove(accelerator);
            if (action->objectName().startsWith(QLatin1String("Discreet")) &&
                action->objectName() != QLatin1String("Discreet1"))
                what = QStringLiteral("摸鱼模式中：") + what;
            lines.push_back({key, what, QStringLiteral("阅读器窗口")});
        }
    }
    // The text view's own keys.
    for (const auto& [key, what] : TextViewKeys()) {
        if (seen.contains(QLatin1String(key))) continue;
        lines.push_back({QLatin1String(key), QString::fromUtf8(what), QStringLiteral("正文")});
    }
    list_->setRowCount(static_cast<int>(lines.size()));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        list_->setItem(i, 0, new QTableWidgetItem(lines[i].key));
        list_->setItem(i, 1, new QTableWidgetItem(lines[i].what));
        list_->setItem(i, 2, new QTableWidgetItem(lines[i].where));
    }
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(2);
}

}  // namespace txt
