// The font dialog of the reader: Qt's font chooser with the effects, plus the font's colour,
// which Qt's own font dialog does not offer.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;

namespace txt {

class FontColorDialog : public QDialog {
    Q_OBJECT
public:
    FontColorDialog(QWidget* owner, const QFont& font, const QColor& color);
    QFont SelectedFont() const;
    QColor SelectedColor() const { return color_; }

private:
    void ShowColor();
    void PickColor();

    QFontDialog* fonts_ = nullptr;
    QPushButton* colorButton_ = nullptr;
    QColor color_;
    QString requestedFamily_;  // the typeface the dialog was opened with
    QString shownFamily_;      // the family the chooser shows for it
};

}  // namespace txt
