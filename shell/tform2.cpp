#include "shell/tform2.h"

#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/outside_links.h"

namespace txt {

namespace {
constexpr int kLabelGap = 8;  // the least room between a label and the button
}  // namespace

QStringList TForm2::VersionHistory()
{
    // The lines are broken at fixed places, not at sentence ends.
    return {
        QStringLiteral("V2.1：加入全文阅读模式，修复章节快"),
        QStringLiteral("捷键使滚动条移动到正文底部的错误。"),
        QStringLiteral("V2.0：章节划分加入“第..卷”，修复"),
        QStringLiteral("章节列表有时会不显示的错误，优化其"),
        QStringLiteral("他一些细节。"),
        QStringLiteral("V1.9：根据网友要求，加入章节快捷键"),
        QStringLiteral("，上一章：Ctrl+左键；下一章：Ctrl+"),
        QStringLiteral("右键；页首：Ctrl+Home；页尾："),
        QStringLiteral("Ctrl+End。小说下载功能加入最新、每"),
        QStringLiteral("日、每周排行榜。章节划分由以前的单"),
        QStringLiteral("一的“第..章”改为，“第..章”、“"),
        QStringLiteral("第..节”、“第..集”、“第..回”四"),
        QStringLiteral("种，并优化读取章节逻辑，由于小说内"),
        QStringLiteral("的章节划分方式众多，可能存在一些错"),
        QStringLiteral("误，敬请谅解！使用时如有什么问题，"),
        QStringLiteral("欢迎大家联系我，我会尽量给大家解决"),
        QStringLiteral("！此次程序改动较大，希望大家都到更"),
        QStringLiteral("新此版本。"),
        QStringLiteral("V1.8：优化程序出错处理，根据网友意"),
        QStringLiteral("见，取消启动检测新版功能，改为手动"),
        QStringLiteral("检测，加入托盘图标；加入背景音乐播"),
        QStringLiteral("放，可播放Mp3和Wma格式的音乐文件。"),
        QStringLiteral("V1.7：加入下载小说功能。"),
        QStringLiteral("V1.6：加入提示升级功能，优化程序代"),
        QStringLiteral("码。"),
        QStringLiteral("V1.5：修正自动书签读取错误，优化程"),
        QStringLiteral("序代码。"),
        QStringLiteral("V1.4：修正章节读取逻辑。"),
        QStringLiteral("V1.3：修正程序逻辑错误，加入自动存"),
        QStringLiteral("储功能，转到上次阅读进度。"),
        QStringLiteral("V1.2：重写程序代码，修复程序错误，"),
        QStringLiteral("将字体，背景保存为INI文件，方便下次"),
        QStringLiteral("使用。"),
        QStringLiteral("V1.1：加入字体，背景。"),
    };
}

TForm2::TForm2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("关于"));
    // A single border, not resizable; of the title-bar buttons only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(258, 208);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    const OutsideAddresses& addresses = Addresses();
    const auto label = [this](const char* name, const QString& text, int top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->move(8, top);
        l->adjustSize();
        return l;
    };
    lbl1 = label("lbl1", QStringLiteral("作者：澜舟墨影(Lanmo)"), 8);
    lbl2 = label("lbl2", QStringLiteral("E-mail：") + QString::fromUtf8(addresses.contactMail), 24);
    lbl3 = label("lbl3", QStringLiteral("QQ：") + QString::fromUtf8(addresses.contactNumber), 40);

    btn1 = new QPushButton(QStringLiteral("确定"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(184, 16, 65, 25);
    btn1->setDefault(true);
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });

    grp1 = new QGroupBox(QStringLiteral("更新说明"), this);
    grp1->setObjectName(QStringLiteral("grp1"));
    grp1->setGeometry(8, 88, 241, 113);
    auto* layout = new QVBoxLayout(grp1);
    layout->setContentsMargins(2, 2, 2, 2);
    mmo1 = new QPlainTextEdit(grp1);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setReadOnly(true);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = mmo1->palette();
    palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));  // navy
    mmo1->setPalette(palette);
    mmo1->setPlainText(VersionHistory().join(QLatin1Char('\n')));
    layout->addWidget(mmo1);

    // The design places assume 宋体's narrow Latin letters; with the font that draws them here a
    // label can reach under the button (the mail address). The labels keep their places, the
    // button moves to the right of the widest and the window and the history grow with it.
    int labelsRight = 0;
    for (QLabel* l : {lbl1, lbl2, lbl3}) labelsRight = std::max(labelsRight, l->x() + l->sizeHint().width());
    const int grow = std::max(0, labelsRight + kLabelGap - btn1->x());
    if (grow > 0) {
        btn1->move(btn1->x() + grow, btn1->y());
        grp1->resize(grp1->width() + grow, grp1->height());
        setFixedSize(width() + grow, height());
    }

    setTabOrder(btn1, grp1);
    btn1->setFocus();
}

void TForm2::btn1Click()
{
    accept();
}

}  // namespace txt
