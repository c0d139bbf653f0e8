// The About window: the author, the contact details and the version history.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace txt {

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;
    QLabel* lbl3 = nullptr;
    QPushButton* btn1 = nullptr;
    QGroupBox* grp1 = nullptr;
    QPlainTextEdit* mmo1 = nullptr;

    void btn1Click();

    // The version history, one stored line each.
    static QStringList VersionHistory();
};

}  // namespace txt
