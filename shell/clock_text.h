// The clock text of the status bar, built from the regional settings: the short date, then the
// long time unless the time is exactly midnight.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace txt {

// The regional date and time settings the clock needs. Texts are UTF-8, as the system gives them.
struct RegionalSettings {
    // The short date picture: d, dd (day), ddd, dddd (day name), M, MM (month), MMM, MMMM (month
    // name), y, yy, yyyy (year); text in single quotes is literal, '' is one quote.
    std::string shortDatePicture = "yyyy/M/d";
    bool hourLeadingZero = false;
    std::string timeSeparator = ":";
    bool twelveHour = false;
    bool markerBeforeTime = false;  // the AM/PM marker stands before the time
    std::string amMarker = "AM";
    std::string pmMarker = "PM";
    std::array<std::string, 12> monthNames{};  // January first; empty: the number instead
    std::array<std::string, 12> shortMonthNames{};
    std::array<std::string, 7> dayNames{};  // Monday first
    std::array<std::string, 7> shortDayNames{};
};

// The time-related settings as a time picture shows them (h/hh or H/HH for the hour, the
// punctuation between hour and minutes as separator, a/ap/A/AP for the marker and where it stands).
struct TimePictureSettings {
    bool hourLeadingZero = false;
    std::string timeSeparator = ":";
    bool twelveHour = false;
    bool markerBeforeTime = false;
};
TimePictureSettings ReadTimePicture(std::string_view picture);

struct LocalDateTime {
    int year = 2000, month = 1, day = 1;  // month 1..12, day 1..31
    int dayOfWeek = 1;                    // 1 = Monday .. 7 = Sunday
    int hour = 0, minute = 0, second = 0;
};

std::string FormatShortDate(const RegionalSettings& settings, const LocalDateTime& when);
std::string FormatLongTime(const RegionalSettings& settings, int hour, int minute, int second);
// The short date, and unless the time is 00:00:00, one blank and the long time.
std::string ClockText(const RegionalSettings& settings, const LocalDateTime& when);

}  // namespace txt
