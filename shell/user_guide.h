// 帮助 → 用户手册 (F1): the user guide in Chinese, an HTML file that comes with the program,
// opened in the desktop's browser, or in a plain window of the reader where no browser takes it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBrowser>

#include "reader/reader_parts.h"

class QAction;

namespace txt {

class UserGuide : public QObject {
    Q_OBJECT
public:
    explicit UserGuide(const ReaderParts& parts);

    // Where the guide is looked for, in this order, beside the program in `programFolder`: an
    // installed program's documents, the build tree, a portable copy's own folder.
    static QStringList Places(const QString& programFolder);
    // The first of them that exists, or the empty text.
    static QString File();

    void Open();
    QAction* Command() const { return command_; }
    QTextBrowser* Window() const { return window_; }  // the plain window, once shown

private:
    ReaderParts parts_;
    QAction* command_ = nullptr;
    QPointer<QTextBrowser> window_;
};

}  // namespace txt
