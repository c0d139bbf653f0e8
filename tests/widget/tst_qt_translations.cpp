// Qt's own texts under the user's locale: a Chinese user gets Chinese buttons and dialog titles
// from Qt's translations, loaded when the application starts; a C locale loads none. The test
// runs the reader's application under zh_CN.UTF-8 as its system locale.
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "app/application.h"

using namespace txt;

namespace {

QStringList MessageBoxButtons()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QStringList texts;
    for (auto which : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        texts << box.button(which)
                     ->text()
                     .remove(QRegularExpression(QStringLiteral("\\(&?[A-Za-z]\\)")))
                     .remove(QLatin1Char('&'));
    return texts;
}

}  // namespace

class QtTranslations : public QObject {
    Q_OBJECT

private slots:
    void chineseSystemLocaleGetsChineseTexts()
    {
        if (QLocale::system().name() != QLatin1String("zh_CN"))
            QSKIP("the zh_CN.UTF-8 locale is not on this machine (tools/test-services.sh makes it)");
        QCOMPARE(MessageBoxButtons(), (QStringList{QStringLiteral("确定"), QStringLiteral("是"), QStringLiteral("否"),
                                                   QStringLiteral("取消")}));

        QColorDialog colors;
        colors.setOption(QColorDialog::DontUseNativeDialog);
        QVERIFY(!colors.windowTitle().contains(QStringLiteral("Select Color")));
        QFileDialog files;
        files.setOption(QFileDialog::DontUseNativeDialog);
        const auto* box = files.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        QVERIFY(box->button(QDialogButtonBox::Cancel)->text().startsWith(QStringLiteral("取消")));
    }

    void cLocaleLoadsNothing() { QVERIFY(!InstallQtTranslations(QLocale::c())); }
};

int main(int argc, char** argv)
{
    // The user's locale, before Qt reads it.
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANG", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "");
    ReaderApplication app(argc, argv);
    QtTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qt_translations.moc"
