// The download window: lists novels of the novel site and saves them into "down".
#pragma once

#include <QWidget>

namespace txt {

class TForm1;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(TForm1* mainWindow, QWidget* parent = nullptr);

private:
    TForm1* form1_;
};

}  // namespace txt
