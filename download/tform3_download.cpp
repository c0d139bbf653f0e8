// The download window's downloads: a chosen entry's novel saved into the download folder.
#include "download/tform3.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include "download/anti_freeze.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"

namespace txt {

// --- Hint and download ---

void TForm3::ShowHint(DownloadList* list)
{
    if (!list->HasChosenLine()) return;
    list->setToolTip(QStringLiteral("双击下载 ") + ToQ(list->EntryAt(list->currentRow())));
}

void TForm3::lst1MouseUp()
{
    ShowHint(lst1);
}
void TForm3::lst2MouseUp()
{
    ShowHint(lst2);
}
void TForm3::lst1DblClick()
{
    Download(lst1);
}
void TForm3::lst2DblClick()
{
    Download(lst2);
}

void TForm3::Download(DownloadList* list)
{
    // Downloads run one at a time, and none while a list command's request holds idhtp1.
    if (stat1->PanelText(0) != WaitingForDownload()) return;
    if (idhtp1->Busy()) return;
    std::FILE* file = nullptr;
    try {
        const Text entry = list->ChosenEntry();
        const DownloadTarget target = ParseDownloadEntry(entry);
        // The name comes from the site's page: it must not lead out of the download folder.
        const QString name = GbkToFileName(target.fileName);
        if (!IsSafeFileName(target.fileName) || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
            throw Error("Unsafe file name");
        const std::string folder = DownloadFolder();
        const Text path =
            FileNameToGbk(QFile::decodeName(QByteArray::fromStdString(folder))) + kPathSeparator + target.fileName;
        stat1->SetPanelText(0, QStringLiteral("正在下载：") + ToQ(path));
        // "down" is made at start-up; the folder below the user's downloads when it is first used.
        if (!RunStorage().portableDownloads) QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(folder)));
        const std::string native = folder + kPathSeparator + QFile::encodeName(name).toStdString();
        file = std::fopen(native.c_str(), "wb");
        if (!file) throw Error("Cannot create file " + path);
        FetchToFileAntiFrozen(*idhtp1, target.address, file);
        const int closed = std::fclose(file);
        file = nullptr;
        if (closed != 0) throw Error("Cannot write file " + path);
        PlainBox(ToQ(path) + QStringLiteral(" 下载完成."));
        stat1->SetPanelText(0, WaitingForDownload());
    } catch (...) {
        // The file stays, empty or with the bytes that had arrived; the error box says that the
        // download failed, and the next double-click replaces the file.
        if (file) std::fclose(file);
        ErrorBox(QStringLiteral("发生错误，请稍候再试！"));
        stat1->SetPanelText(0, WaitingForDownload());
    }
}

}  // namespace txt
