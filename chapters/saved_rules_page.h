// The window side of the saved chapter rules: their items in 查看 → 目录规则 (choosing one gives
// the open book its pattern, as 自定义… does) and the settings page 自定义目录规则 (add, remove,
// 导入…, 导出…).
#pragma once

#include <QObject>
#include <QString>

#include "chapters/saved_rules.h"
#include "reader/chapter_rules_menu.h"
#include "reader/reader_parts.h"
#include "settings/settings_dialog.h"

class QAction;

namespace txt {

class SavedChapterRulesMenu : public QObject {
    Q_OBJECT
public:
    SavedChapterRulesMenu(ReaderParts parts, ChapterRulesMenu* rules);
    // Gives the open book the saved rule of that name; false when there is none or it fails.
    bool Choose(const QString& name);

private:
    void Refresh();

    ReaderParts parts_;
    ChapterRulesMenu* rules_;
    QList<QAction*> items_;
};

SettingsPageFactory SavedChapterRulesPage();

}  // namespace txt
