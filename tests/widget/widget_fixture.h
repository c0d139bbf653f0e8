// Shared pieces of the widget tests: a temporary program folder, the real books, GBK texts.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <string>

#include "platform/dialogs.h"

namespace txt::test {

// A temporary folder that stands for the program's folder (Config.ini, "down") while it lives.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Answers the reader's dialogs while it lives.
class ScriptedDialogs {
public:
    ScriptedDialogs() { Dialogs::SetScript(&script); }
    ~ScriptedDialogs() { Dialogs::SetScript(nullptr); }
    DialogScript script;
};

// A real book of the corpus (tests/data/corpus), read-only.
QString CorpusBook(const char* fileName);

// Writes bytes to a file; returns its path.
QString WriteFile(const QString& path, const std::string& bytes);
std::string ReadFile(const QString& path);

// UTF-8 literal to GBK bytes.
std::string Gbk(const char* utf8);

}  // namespace txt::test
