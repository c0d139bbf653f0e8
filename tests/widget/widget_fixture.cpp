#include "widget_fixture.h"

#include <QFile>

#include "platform/codepage.h"
#include "platform/program_folder.h"

namespace txt::test {

ProgramFolder::ProgramFolder()
{
    SetProgramFolderForTesting(QFile::encodeName(dir_.path()).toStdString());
}
ProgramFolder::~ProgramFolder()
{
    SetProgramFolderForTesting(std::string());
}

QString CorpusBook(const char* fileName)
{
    const QByteArray env = qgetenv("TXT_CORPUS");
    return QString::fromLocal8Bit(env) + QLatin1Char('/') + QString::fromLatin1(fileName);
}

QString WriteFile(const QString& path, const std::string& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

std::string ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

}  // namespace txt::test
