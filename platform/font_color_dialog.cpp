#include "platform/font_color_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace txt {

FontColorDialog::FontColorDialog(QWidget* owner, const QFont& font, const QColor& color) : QDialog(owner), color_(color)
{
    setObjectName(QStringLiteral("dlgFont1"));
    setWindowTitle(QStringLiteral("字体"));

    // Qt's font chooser, embedded without buttons of its own.
    fonts_ = new QFontDialog(this);
    fonts_->setObjectName(QStringLiteral("fontChooser"));
    fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts_->setWindowFlags(Qt::Widget);
    // The chooser is a dialog of its own: Escape or Enter in it would close it alone and leave
    // an empty window. They answer for the whole dialog instead.
    connect(fonts_, &QDialog::rejected, this, &QDialog::reject);
    connect(fonts_, &QDialog::accepted, this, &QDialog::accept);
    // A typeface known only as a substitution (宋体 drawn by a CJK family of this system) is
    // not in the chooser's list: it opens on the family that draws it, and hands back the
    // substituted name when the user leaves the typeface alone.
    requestedFamily_ = font.family();
    QFont shown = font;
    if (!QFontDatabase::families().contains(requestedFamily_)) {
        const QString drawing = QFontInfo(font).family();
        if (!drawing.isEmpty()) shown.setFamily(drawing);
    }
    shownFamily_ = shown.family();
    // The chooser lists sizes in points; a size given in pixels would open on its default.
    if (shown.pointSizeF() <= 0 && shown.pixelSize() > 0) {
        const int dpi = owner ? owner->logicalDpiY() : logicalDpiY();
        shown.setPointSizeF(shown.pixelSize() * 72.0 / dpi);
    }
    fonts_->setCurrentFont(shown);

    auto* colorLabel = new QLabel(QStringLiteral("颜色(&C):"), this);
    colorButton_ = new QPushButton(this);
    colorButton_->setObjectName(QStringLiteral("fontColor"));
    colorLabel->setBuddy(colorButton_);
    connect(colorButton_, &QPushButton::clicked, this, &FontColorDialog::PickColor);
    ShowColor();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colorButton_);
    colorRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fonts_, 1);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

QFont FontColorDialog::SelectedFont() const
{
    QFont font = fonts_->currentFont();
    if (font.family() == shownFamily_) font.setFamily(requestedFamily_);
    return font;
}

void FontColorDialog::ShowColor()
{
    QPixmap swatch(32, 14);
    swatch.fill(color_);
    colorButton_->setIcon(QIcon(swatch));
    colorButton_->setIconSize(swatch.size());
    colorButton_->setText(color_.name().toUpper());
}

void FontColorDialog::PickColor()
{
    const QColor picked = QColorDialog::getColor(color_, this, QStringLiteral("颜色"));
    if (!picked.isValid()) return;
    color_ = picked;
    ShowColor();
}

}  // namespace txt
