// The clock text: short date from its picture, long time built from the regional settings.
#include <gtest/gtest.h>

#include "shell/clock_text.h"

using namespace txt;

namespace {

// Every case shares this one date, so the whole table expects the same date part "2024/3/9";
// ShortDatePictures fills dayNames[5] and shortDayNames[5] for the day the "ddd" and "dddd"
// pictures print for it.
LocalDateTime At(int hour, int minute, int second)
{
    LocalDateTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 9;
    t.dayOfWeek = 6;  // a Saturday
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// The picture "yyyy/M/d" prints month and day without padding; the ":" default lets most rows
// leave the separator out.
RegionalSettings TwentyFourHour(bool leadingZero, const char* separator = ":")
{
    RegionalSettings s;
    s.shortDatePicture = "yyyy/M/d";
    s.hourLeadingZero = leadingZero;
    s.timeSeparator = separator;
    s.twelveHour = false;
    return s;
}

// Built on the 24-hour settings without a leading zero, so twelve-hour rows print "9:05:07" unless
// a test turns hourLeadingZero on again.
RegionalSettings TwelveHour(bool markerBefore, const char* am, const char* pm)
{
    RegionalSettings s = TwentyFourHour(false);
    s.twelveHour = true;
    s.markerBeforeTime = markerBefore;
    s.amMarker = am;
    s.pmMarker = pm;
    return s;
}

// One row of the table; name goes into the failure message so a failing row can be told apart from
// the others.
struct ClockCase {
    const char* name;
    RegionalSettings settings;
    LocalDateTime when;
    const char* expected;
};

}  // namespace

TEST(ClockText, TableOverRegionalSettings)
{
    // On either clock, exactly 00:00:00 gives the date alone while 00:00:01 already adds the time;
    // the twelve-hour clock prints hour 0 as 12 AM and hour 12 as 12 PM.
    const ClockCase cases[] = {
        {"24h without leading zero", TwentyFourHour(false), At(9, 5, 7), "2024/3/9 9:05:07"},
        {"24h with leading zero", TwentyFourHour(true), At(9, 5, 7), "2024/3/9 09:05:07"},
        {"24h afternoon", TwentyFourHour(false), At(23, 59, 59), "2024/3/9 23:59:59"},
        {"other separator", TwentyFourHour(true, "."), At(14, 0, 3), "2024/3/9 14.00.03"},
        {"12h marker after, morning", TwelveHour(false, "AM", "PM"), At(9, 5, 7), "2024/3/9 9:05:07 AM"},
        {"12h marker after, afternoon", TwelveHour(false, "AM", "PM"), At(13, 5, 7), "2024/3/9 1:05:07 PM"},
        {"12h noon", TwelveHour(false, "AM", "PM"), At(12, 0, 0), "2024/3/9 12:00:00 PM"},
        {"12h just after midnight", TwelveHour(false, "AM", "PM"), At(0, 0, 1), "2024/3/9 12:00:01 AM"},
        {"12h 11 at night", TwelveHour(false, "AM", "PM"), At(23, 0, 0), "2024/3/9 11:00:00 PM"},
        {"12h marker before", TwelveHour(true, "上午", "下午"), At(13, 5, 7), "2024/3/9 下午 1:05:07"},
        {"12h marker before, morning", TwelveHour(true, "上午", "下午"), At(11, 59, 59), "2024/3/9 上午 11:59:59"},
        {"midnight: the date alone", TwelveHour(false, "AM", "PM"), At(0, 0, 0), "2024/3/9"},
        {"midnight 24h: the date alone", TwentyFourHour(true), At(0, 0, 0), "2024/3/9"},
        {"one second after midnight, 24h", TwentyFourHour(true), At(0, 0, 1), "2024/3/9 00:00:01"},
    };
    // EXPECT_EQ rather than ASSERT_EQ goes on through all rows, so one run reports every wrong
    // row.
    for (const ClockCase& c : cases) EXPECT_EQ(ClockText(c.settings, c.when), c.expected) << c.name;
}

// The leading zero applies to the twelve-hour hour too: 13 becomes "01", and hour 0 becomes "12",
// which already has two digits.
TEST(ClockText, TwelveHourWithLeadingZero)
{
    RegionalSettings s = TwelveHour(false, "AM", "PM");
    s.hourLeadingZero = true;
    EXPECT_EQ(FormatLongTime(s, 13, 5, 7), "01:05:07 PM");
    EXPECT_EQ(FormatLongTime(s, 0, 30, 0), "12:30:00 AM");
}

TEST(ClockText, ShortDatePictures)
{
    RegionalSettings s;
    // All twelve month names are set so "MMMM" can use any of them; only March's short name and
    // one day's names are needed because every picture formats the same date.
    for (int i = 0; i < 12; ++i) s.monthNames[i] = "Month" + std::to_string(i + 1);
    s.shortMonthNames[2] = "Mar";
    s.dayNames[5] = "Saturday";
    s.shortDayNames[5] = "Sat";
    // Single quotes mark literal text; a doubled quote gives one quote, both inside a quoted run
    // ("it''s") and outside one ("d''M").
    const struct {
        const char* picture;
        const char* expected;
    } cases[] = {
        {"yyyy/M/d", "2024/3/9"},
        {"dd.MM.yyyy", "09.03.2024"},
        {"M/d/yy", "3/9/24"},
        {"yyyy-MM-dd", "2024-03-09"},
        {"yyyy'年'M'月'd'日'", "2024年3月9日"},
        {"d MMM yyyy", "9 Mar 2024"},
        {"ddd, d MMMM yyyy", "Sat, 9 Month3 2024"},
        {"dddd", "Saturday"},
        {"'it''s' d", "it's 9"},
        {"d''M", "9'3"},
    };
    // The same settings object is reused and only the picture changes from row to row.
    for (const auto& c : cases) {
        s.shortDatePicture = c.picture;
        EXPECT_EQ(FormatShortDate(s, At(10, 0, 0)), c.expected) << c.picture;
    }
}

// ReadTimePicture turns a time picture into the four settings: a doubled H or h gives the leading
// zero, h or hh gives the twelve-hour clock, and A or a before the hour puts the marker first; "t"
// changes none of them. A punctuation separator or a quoted one is taken as it stands, while words
// or letters between the fields leave the colon.
TEST(ClockText, TimePictureGivesTheSettings)
{
    const struct {
        const char* picture;
        bool leadingZero;
        const char* separator;
        bool twelveHour;
        bool markerBefore;
    } cases[] = {
        {"HH:mm:ss", true, ":", false, false},
        {"H:mm:ss", false, ":", false, false},
        {"h:mm:ss AP", false, ":", true, false},
        {"h:mm:ss AP t", false, ":", true, false},
        {"hh:mm:ss ap", true, ":", true, false},
        {"AP h:mm:ss", false, ":", true, true},
        {"ah:mm:ss", false, ":", true, true},
        {"Ahh:mm:ss t", true, ":", true, true},
        {"HH.mm.ss", true, ".", false, false},
        {"HH 'h' mm", true, ":", false, false},  // words between the fields: the colon
        {"H時mm分ss秒", false, ":", false, false},
        {"AP h시 m분 s초 t", false, ":", true, true},
        {"HH' : 'mm", true, " : ", false, false},
        {"HH:mm:ss t", true, ":", false, false},
    };
    for (const auto& c : cases) {
        const TimePictureSettings t = ReadTimePicture(c.picture);
        EXPECT_EQ(t.hourLeadingZero, c.leadingZero) << c.picture;
        EXPECT_EQ(t.timeSeparator, c.separator) << c.picture;
        EXPECT_EQ(t.twelveHour, c.twelveHour) << c.picture;
        EXPECT_EQ(t.markerBeforeTime, c.markerBefore) << c.picture;
    }
}
