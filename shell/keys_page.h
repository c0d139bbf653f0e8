// The keys page (按键) of the settings dialog: each global key recorded by pressing it and bound
// at once, what could not be bound said beside it, and a list of every key of the reader.
#pragma once

#include <QPushButton>

#include <array>
#include <functional>
#include <optional>

#include "settings/settings_dialog.h"
#include "shell/key_bindings.h"
#include "shell/reader_keys.h"

class QLabel;
class QTableWidget;

namespace txt {

class ReaderKeys;

// A button that shows a combination and, once clicked, records the next one pressed. Enter and
// Esc alone end the recording and go on to the dialog (确定 and 取消); Enter on the button
// afterwards presses 确定 too, rather than recording again.
class KeyRecorder : public QPushButton {
    Q_OBJECT
public:
    explicit KeyRecorder(QWidget* parent);
    // The key a key of the keyboard types without Shift, from its scan code (0: unknown).
    void SetUnshift(std::function<unsigned(unsigned)> unshift) { unshift_ = std::move(unshift); }
    void SetCombination(const KeyCombination& combination);
    bool Recording() const { return recording_; }
    void StartRecording();

signals:
    void RecordingStarted();
    // A combination was pressed; nothing when recording was cancelled (Esc, or focus lost).
    void Recorded(std::optional<KeyCombination> combination);

protected:
    bool event(QEvent* event) override;  // Tab too is a key to record
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Finish(std::optional<KeyCombination> combination);
    KeyCombination shown_;
    bool recording_ = false;
    std::function<unsigned(unsigned)> unshift_;
};

class KeysPage : public SettingsPage {
    Q_OBJECT
public:
    // `window`: the main window, whose actions' shortcuts the list shows.
    KeysPage(QWidget* parent, ReaderKeys* keys, QWidget* window);

    QString Title() const override { return QStringLiteral("按键"); }
    void Load() override;
    void Save() override;
    void Revert() override;

    KeyRecorder* Recorder(KeyAction action) const { return rows_[static_cast<std::size_t>(action)].recorder; }
    QLabel* StatusLabel(KeyAction action) const { return rows_[static_cast<std::size_t>(action)].status; }
    // Binds a recorded combination: refused when it breaks the rules of global keys (a bare key,
    // a key of the window) or another action has it, and the old binding stays when the system
    // will not register it.
    void Record(KeyAction action, const KeyCombination& combination);

private:
    void FillKeyList();
    void ShowStatus(KeyAction action);
    void SetStatus(KeyAction action, const QString& text);

    struct Row {
        KeyRecorder* recorder = nullptr;
        QLabel* status = nullptr;
    };
    ReaderKeys* keys_;
    QWidget* window_;
    std::array<Row, kKeyActionCount> rows_;
    std::array<QString, kKeyActionCount> notes_;
    QTableWidget* list_ = nullptr;
};

}  // namespace txt
