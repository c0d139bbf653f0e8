#include "download/tform3.h"

#include "app/tform1.h"

namespace txt {

TForm3::TForm3(TForm1* mainWindow, QWidget* parent) : QWidget(parent, Qt::Window), form1_(mainWindow)
{
    setObjectName(QStringLiteral("Form3"));
}

}  // namespace txt
