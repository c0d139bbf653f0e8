// The download window: lists novels of the novel site and saves them into "down".
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QWidget>

#include <memory>

#include "download/http_client.h"
#include "download/site.h"
#include "reader/text_utils.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace txt {

class TForm1;

// A list box of download entries: each line keeps the entry's GBK bytes exactly as the site
// gave them, and the window hears of every mouse release and double-click on it.
class DownloadList : public QListWidget {
    Q_OBJECT
public:
    explicit DownloadList(QWidget* parent);
    void AddEntry(const Text& entry);
    Text EntryAt(int row) const;
    // The chosen line's entry; throws Error when no line is chosen.
    Text ChosenEntry() const;
    bool HasChosenLine() const;

signals:
    void mouseUp();
    void doubleClicked();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool ShowPlainToolTip(QEvent* event);
};

// The status bar: one panel across the whole bar.
class SinglePanelStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit SinglePanelStatusBar(QWidget* parent);
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    QLabel* panel_ = nullptr;
};

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(TForm1* mainWindow, QWidget* parent = nullptr);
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
    SinglePanelStatusBar* stat1 = nullptr;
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

    TForm1* form1_;
};

}  // namespace txt
