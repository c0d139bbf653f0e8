#include "platform/font_color_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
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
    fonts_->setCurrentFont(font);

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
    return fonts_->currentFont();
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
