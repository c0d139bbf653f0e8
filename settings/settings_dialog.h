// The settings dialog (设置): one page per feature, each page a widget of its own that loads and
// saves its own values; OK and 应用 keep them, 取消 takes back what the pages previewed.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;
class QStackedWidget;

namespace txt {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual QString Title() const = 0;
    // The widgets from the stored values.
    virtual void Load() = 0;
    // The stored values from the widgets, and applied to the reader.
    virtual void Save() = 0;
    // Applies the widgets' values without storing them (live preview); nothing by default.
    virtual void Preview() {}
    // Applies the stored values again, after a preview that was not kept.
    virtual void Revert() {}
    // Why the widgets' values cannot be kept (shown, and the dialog stays open); empty when they can.
    virtual QString Problem() const { return {}; }

signals:
    // A value changed on the page: the dialog previews it.
    void Changed();
};

using SettingsPageFactory = std::function<SettingsPage*(QWidget* parent)>;

// The pages of 设置 as features add them, each under its id, listed in one order written down
// in settings_dialog.cpp; a page the order does not name comes after the others.
class SettingsPageRegistry {
public:
    void Add(std::string_view id, SettingsPageFactory page);
    // The pages in their order.
    const std::vector<SettingsPageFactory>& Pages() const { return ordered_; }

private:
    struct Entry {
        std::string id;
        SettingsPageFactory page;
        int rank;
        int arrival;
    };
    std::vector<Entry> entries_;
    std::vector<SettingsPageFactory> ordered_;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const std::vector<SettingsPageFactory>& pages, QWidget* parent = nullptr);

    int PageCount() const;
    SettingsPage* Page(int index) const;
    SettingsPage* PageTitled(const QString& title) const;
    void ShowPage(const QString& title);

    // 应用: every page's values kept; false (and the page with the problem shown) when one cannot be.
    bool Apply();

    void accept() override;
    void reject() override;

private:
    QListWidget* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<SettingsPage*> pages_;
};

}  // namespace txt
