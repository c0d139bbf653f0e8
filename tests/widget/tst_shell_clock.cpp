// The status bar's clock and tips in the main window.
#include <QLocale>
#include <QSet>
#include <QTest>

#include <memory>

#include "app/tform1.h"
#include "platform/qtext.h"
#include "shell/regional_settings.h"
#include "shell/tips.h"
#include "shell_test_support.h"
#include "widget_fixture.h"

using namespace txt;

// Each test builds a fresh form; cleanup clears the regional-settings and date-time overrides, so
// later tests read the system again.
class ClockTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ProgramFolder> folder_;
    std::unique_ptr<TForm1> form_;

private slots:
    void init()
    {
        folder_ = std::make_unique<test::ProgramFolder>();
        form_ = std::make_unique<TForm1>();
    }

    void cleanup()
    {
        // The overrides are cleared before the form is destroyed.
        SetRegionalSettingsForTesting(nullptr);
        SetLocalDateTimeForTesting(nullptr);
        form_.reset();
        folder_.reset();
    }

    void panelsAndTimersAtStart()
    {
        // At start, panel 0 holds the fixed line, until the first tip tick replaces it.
        QCOMPARE(form_->stat1()->PanelText(0), QStringLiteral("Sail With Me,Just Like A Wave!"));
        // Start-up wrote the clock already, from the system's settings.
        QVERIFY(!form_->stat1()->PanelText(1).isEmpty());
        // Only the start is compared, because the time part may move on between start-up and this
        // check.
        QVERIFY(form_->stat1()->PanelText(1).startsWith(
            QString::fromUtf8(FormatShortDate(SystemRegionalSettings(), CurrentLocalDateTime()))));
        QVERIFY(form_->tmr1()->isActive());
        // tmr1 redraws the clock every second; tmr4 changes the tip every 20 s.
        QCOMPARE(form_->tmr1()->interval(), 1000);
        QVERIFY(form_->tmr4()->isActive());
        QCOMPARE(form_->tmr4()->interval(), 20000);
    }

    void clockFollowsAChangeOfTheSettings()
    {
        LocalDateTime when;
        when.year = 2025;
        when.month = 12;
        when.day = 31;
        when.dayOfWeek = 3;
        when.hour = 21;
        when.minute = 5;
        when.second = 9;
        SetLocalDateTimeForTesting(&when);

        RegionalSettings settings;
        settings.shortDatePicture = "yyyy-MM-dd";
        settings.hourLeadingZero = false;
        settings.twelveHour = false;
        SetRegionalSettingsForTesting(&settings);
        // The tick is called directly, so the test does not wait on the real timer.
        form_->tmr1Timer();
        // The hour 21 has two digits anyway, while minutes and seconds keep their leading zeros:
        // 21:05:09.
        QCOMPARE(form_->stat1()->PanelText(1), QStringLiteral("2025-12-31 21:05:09"));

        // The user switches to 12-hour time with the marker in front while the program runs.
        settings.twelveHour = true;
        settings.markerBeforeTime = true;
        settings.amMarker = "上午";
        settings.pmMarker = "下午";
        settings.shortDatePicture = "yyyy/M/d";
        SetRegionalSettingsForTesting(&settings);
        form_->tmr1Timer();
        // 21 o'clock in 12-hour time becomes 9, with the pm marker placed before the time.
        QCOMPARE(form_->stat1()->PanelText(1), QStringLiteral("2025/12/31 下午 9:05:09"));

        when.hour = when.minute = when.second = 0;
        SetLocalDateTimeForTesting(&when);
        form_->tmr1Timer();
        // At exactly 0:00:00 the panel shows the date alone, with no time part.
        QCOMPARE(form_->stat1()->PanelText(1), QStringLiteral("2025/12/31"));
    }

    void settingsOfALocale()
    {
        // The settings are derived from a QLocale, not from the system.
        const RegionalSettings us = RegionalSettingsOf(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(us.twelveHour);
        QVERIFY(!us.markerBeforeTime);
        QCOMPARE(us.amMarker, std::string("AM"));
        QCOMPARE(us.pmMarker, std::string("PM"));
        QCOMPARE(us.timeSeparator, std::string(":"));
        QVERIFY(!us.hourLeadingZero);

        const RegionalSettings de = RegionalSettingsOf(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(!de.twelveHour);
        QVERIFY(de.hourLeadingZero);
        LocalDateTime when;
        when.year = 2024;
        when.month = 3;
        when.day = 9;
        when.dayOfWeek = 6;
        when.hour = 9;
        when.minute = 5;
        when.second = 7;
        // The expected date comes from QLocale's own German short format, so only the " 09:05:07"
        // part is fixed here: 24-hour time with a leading zero on the hour.
        QCOMPARE(QString::fromUtf8(ClockText(de, when)),
                 QLocale(QLocale::German, QLocale::Germany).toString(QDate(2024, 3, 9), QLocale::ShortFormat) +
                     QStringLiteral(" 09:05:07"));
    }

    void tipTickShowsOneOfTheEightAndAllComeUp()
    {
        QSet<QString> tips;
        // The set of every tip text, built from the indices 0 to kTipCount - 1.
        for (int i = 0; i < kTipCount; ++i) tips.insert(ToQ(TipText(i)));
        QSet<QString> seen;
        // Each tick must show one of the known tips; the loop stops as soon as every tip has
        // appeared, or after 400 ticks.
        for (int tick = 0; tick < 400 && seen.size() < kTipCount; ++tick) {
            form_->tmr4Timer();
            const QString shown = form_->stat1()->PanelText(0);
            QVERIFY2(tips.contains(shown), qPrintable(shown));
            seen.insert(shown);
        }
        QCOMPARE(seen.size(), kTipCount);
    }
};

TXT_SHELL_TEST_MAIN(ClockTest)
#include "tst_shell_clock.moc"
