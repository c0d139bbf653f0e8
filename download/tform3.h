// The download window: lists novels of the novel site and saves them into "down".
#pragma once

#include <QLabel>
#include <QWidget>

#include <memory>

#include "download/download_list.h"
#include "download/http_client.h"
#include "download/site.h"
#include "platform/status_panels.h"
#include "base/text_utils.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace txt {

class TForm3 : public QWidget {
    Q_OBJECT
public:
    // `mainWindow`: the reader's window, over whose centre the window is placed when shown and
    // whose text view ("redt1") lends the lists its background.
    explicit TForm3(QWidget* mainWindow, QWidget* parent = nullptr);
    ~TForm3() override;

    // --- Controls (object names as in the form) ---
    QGroupBox* grp1 = nullptr;
    DownloadList* lst1 = nullptr;
    QGroupBox* grp3 = nullptr;
    QLabel* lbl1 = nullptr;
    QLineEdit* edt1 = nullptr;
    QComboBox* cbb1 = nullptr;
    QPushButton* btn2 = nullptr;
    QPushButton* btn4 = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btn5 = nullptr;
    QPushButton* btn6 = nullptr;
    QLabel* lbl2 = nullptr;
    QComboBox* cbb2 = nullptr;
    QPushButton* btn7 = nullptr;
    QGroupBox* grp2 = nullptr;
    DownloadList* lst2 = nullptr;
    StatusPanels* stat1 = nullptr;  // one panel across the bar
    QMenu* pm1 = nullptr;
    QAction* OP601 = nullptr;
    QAction* OP60T1 = nullptr;
    QAction* OP60W1 = nullptr;
    QAction* OP60O1 = nullptr;
    // The HTTP clients: idhtp1 for listing and results pages and downloads, idhtp2 for the
    // detail pages. Each carries one exchange at a time.
    std::unique_ptr<HttpClient> idhtp1;
    std::unique_ptr<HttpClient> idhtp2;

    // --- The window's state ---
    Text SiteBase;     // the site's base address, read when the window is created
    Text CategoryUrl;  // the address of the chosen category's page

    // --- Handlers ---
    void FormCreate();
    void cbb2Change();
    void btn4Click();
    void btn1Click();
    void btn5Click();
    void btn6Click();
    void OP601Click();
    void OP60T1Click();
    void OP60W1Click();
    void OP60O1Click();
    void btn7Click();
    void btn2Click();
    void lst1MouseUp();
    void lst2MouseUp();
    void lst1DblClick();
    void lst2DblClick();

    // Points the window at another site (tests, or a changed setting): SiteBase and CategoryUrl.
    void UseSiteBase(const Text& siteBase);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void RankTop60(QPushButton* button, Listing listing, const QString& caption, const QString& doneCaption);
    void SetBusy(bool busy);
    void ListInto(DownloadList* list, Listing listing, const Text& page);
    void ShowHint(DownloadList* list);
    void Download(DownloadList* list);
    void ErrorBox(const QString& text);
    void PlainBox(const QString& text);
    // What the status bar says while no download runs (a download starts only then).
    static QString WaitingForDownload() { return QStringLiteral("等待下载"); }

    QWidget* mainWindow_;
};

}  // namespace txt
