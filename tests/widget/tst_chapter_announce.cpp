// What a screen reader is told when the reader shows another chapter: the text view's name (the
// 当前章节 caption, without the chapter title's line break) changes and that change is sent,
// so that the screen reader says the new chapter's name for the control in focus; and a
// replaced text is sent as the old text removed and the new one inserted.
#include <QAccessible>
#include <QGroupBox>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <vector>

#include "app/tform1.h"
#include "places/bookmark_list.h"
#include "places/place_commands.h"
#include "platform/qtext.h"
#include "reader/book_view.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

namespace {
struct Seen {
    QAccessible::Event type;
    QString name;     // the view's name when its name changed
    QString removed;  // the text a text update removed
};
std::vector<Seen>* seen = nullptr;
QObject* watched = nullptr;
}  // namespace

class ChapterAnnounceTest : public QObject {
    Q_OBJECT

private slots:
    // The names a screen reader gives the controls of the window (no bridge needed to ask).
    void namesOfTheAccessibleTree()
    {
        test::ProgramFolder folder;
        test::ScriptedDialogs dialogs;
        TForm1 form;
        form.show();
        form.OpenChosenBook(
            test::WriteFile(folder.File(QStringLiteral("book.txt")),
                            test::Gbk("书\r\n第一章 开始\r\n　　天亮了。\r\n第二章 路上\r\n　　他笑了。\r\n")));
        form.places()->BookmarksClick();
        QVERIFY(form.places()->bookmarkList);
        const struct {
            QObject* object;
            const char* name;
        } table[] = {
            {form.redt1(), "当前章节：第一章 开始"},
            {form.places()->bookmarkList->List(), "书签列表"},
        };
        for (const auto& row : table) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.object);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), QString::fromUtf8(row.name));
        }
        form.places()->bookmarkList->close();
    }

    void anotherChapterIsToldByItsName()
    {
        test::ProgramFolder folder;
        test::ScriptedDialogs dialogs;
        TForm1 form;
        form.show();
        const QString path = test::WriteFile(
            folder.File(QStringLiteral("book.txt")),
            test::Gbk(
                "书\r\n第一章 开始\r\n　　天亮了。\r\n第二章 路上\r\n　　他笑了。\r\n第三章 结束\r\n　　到了。\r\n"));

        std::vector<Seen> events;
        seen = &events;
        watched = form.redt1();
        const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (!seen || event->object() != watched) return;
            Seen s{event->type(), {}, {}};
            if (event->type() == QAccessible::NameChanged)
                s.name = event->accessibleInterface()->text(QAccessible::Name);
            if (event->type() == QAccessible::TextUpdated)
                s.removed = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
            seen->push_back(s);
        });
        QAccessible::setActive(true);
        const auto restore = qScopeGuard([&] {
            QAccessible::setActive(false);
            QAccessible::installUpdateHandler(before);
            seen = nullptr;
            watched = nullptr;
        });
        if (!QAccessible::isActive()) QSKIP("no accessibility bridge on this platform (run with an AT-SPI bus on X11)");

        form.OpenChosenBook(path);
        QTest::qWait(50);
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(form.redt1());
        QVERIFY(form.grp2()->title().contains(QLatin1Char('\r')));  // the title as the book has it
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("当前章节：第一章 开始"));

        events.clear();
        form.redt1()->setFocus();
        form.HandleHotKey(0, kModControl | (kVkRight << 16));  // Ctrl+Right
        QTRY_VERIFY(std::any_of(events.begin(), events.end(),
                                [](const Seen& s) { return s.type == QAccessible::NameChanged; }));
        // The old text removed before the new one is inserted; then the new name told.
        const auto update = std::find_if(events.begin(), events.end(),
                                         [](const Seen& s) { return s.type == QAccessible::TextUpdated; });
        QVERIFY(update != events.end());
        QVERIFY2(update->removed.contains(QStringLiteral("天亮了")), qPrintable(update->removed));
        const auto renamed = std::find_if(events.begin(), events.end(),
                                          [](const Seen& s) { return s.type == QAccessible::NameChanged; });
        QVERIFY(renamed > update);
        QCOMPARE(renamed->name, QStringLiteral("当前章节：第二章 路上"));
    }
};

QTEST_MAIN(ChapterAnnounceTest)
#include "tst_chapter_announce.moc"
