// The download window on a temporary program folder, with its dialogs answered in advance.
#pragma once

#include <QDir>
#include <QListWidget>
#include <QPushButton>

#include <vector>

#include "app/tform1.h"
#include "download/tform3.h"
#include "platform/qtext.h"
#include "widget_fixture.h"

namespace txt::test {

struct DownloadWindows {
    ProgramFolder folder;
    ScriptedDialogs dialogs;
    TForm1 form1;
    TForm3 form3{&form1};

    explicit DownloadWindows(const std::string& siteBase)
    {
        QDir().mkpath(DownFolder());
        form3.UseSiteBase(siteBase);
    }
    QString DownFolder() const { return folder.File(QStringLiteral("down")); }
    QStringList Downloads() const { return QDir(DownFolder()).entryList(QDir::Files); }

    std::vector<QPushButton*> Buttons() const
    {
        return {form3.btn4, form3.btn1, form3.btn2, form3.btn5, form3.btn6, form3.btn7};
    }
    bool AllButtonsEnabled() const
    {
        for (QPushButton* b : Buttons())
            if (!b->isEnabled()) return false;
        return true;
    }
    bool NoButtonEnabled() const
    {
        for (QPushButton* b : Buttons())
            if (b->isEnabled()) return false;
        return true;
    }
    QString Status() const { return form3.stat1->PanelText(0); }
    int Messages() const { return dialogs.script.Count(DialogRecord::Kind::Message); }
    const DialogRecord* LastMessage() const { return dialogs.script.Last(DialogRecord::Kind::Message); }
    bool LastWasErrorBox(const QString& text) const
    {
        const DialogRecord* m = LastMessage();
        return m && m->text == text && m->title == QStringLiteral("错误") && m->icon == MessageIcon::Error;
    }
    bool LastWasPlainBox(const QString& text) const
    {
        const DialogRecord* m = LastMessage();
        return m && m->text == text && m->title == ApplicationTitle() && m->icon == MessageIcon::None;
    }
};

// The lines of a list as GBK entries.
inline std::vector<Text> Lines(const DownloadList* list)
{
    std::vector<Text> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->EntryAt(i));
    return lines;
}

inline void Choose(DownloadList* list, int row)
{
    list->setCurrentRow(row);
    list->item(row)->setSelected(true);
}

}  // namespace txt::test
