#include "shell/clock_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace txt {

namespace {

std::string Number(int value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    return buffer;
}

std::size_t RunLength(std::string_view text, std::size_t i)
{
    std::size_t n = 1;
    while (i + n < text.size() && text[i + n] == text[i]) ++n;
    return n;
}

// A quoted literal starting at i (the opening quote); appends its text and returns the index
// after the closing quote. '' inside or alone stands for one quote.
std::size_t QuotedLiteral(std::string_view picture, std::size_t i, std::string* out)
{
    ++i;
    if (i < picture.size() && picture[i] == '\'') {
        if (out) *out += '\'';
        return i + 1;
    }
    while (i < picture.size()) {
        if (picture[i] == '\'') {
            if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                if (out) *out += '\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        if (out) *out += picture[i];
        ++i;
    }
    return i;
}

}  // namespace

TimePictureSettings ReadTimePicture(std::string_view picture)
{
    TimePictureSettings result;
    bool hourSeen = false;
    bool separatorDone = false;
    std::string separator;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            std::string literal;
            i = QuotedLiteral(picture, i, &literal);
            if (hourSeen && !separatorDone) separator += literal;
            continue;
        }
        const std::size_t run = RunLength(picture, i);
        if ((c == 'h' || c == 'H') && !hourSeen) {
            hourSeen = true;
            result.hourLeadingZero = run >= 2;
            // H counts 0 to 23 whatever the marker says; h follows the marker.
        } else if (c == 'm' && hourSeen && !separatorDone) {
            separatorDone = true;
        } else if (c == 'a' || c == 'A') {
            result.twelveHour = true;
            result.markerBeforeTime = !hourSeen;
        } else if (c == 't' || c == 's' || c == 'z' || c == 'm' || c == 'h' || c == 'H') {
            // other fields of the picture tell nothing more
        } else if (hourSeen && !separatorDone) {
            separator.append(picture.substr(i, run));
        }
        i += run;
    }
    // The separator is punctuation ("." or ":"); a picture that writes words between the fields
    // (13時05分) has no separator of that kind, and the usual colon stands in.
    const bool punctuation = !separator.empty() && std::all_of(separator.begin(), separator.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && !std::isalnum(u);
    });
    if (separatorDone && punctuation) result.timeSeparator = separator;
    return result;
}

std::string FormatShortDate(const RegionalSettings& settings, const LocalDateTime& when)
{
    const std::string_view picture = settings.shortDatePicture;
    std::string out;
    const auto name = [](const std::string& text, int number, int digits) {
        return text.empty() ? Number(number, digits) : text;
    };
    const int month = (when.month >= 1 && when.month <= 12) ? when.month : 1;
    const int weekday = (when.dayOfWeek >= 1 && when.dayOfWeek <= 7) ? when.dayOfWeek : 1;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            i = QuotedLiteral(picture, i, &out);
            continue;
        }
        std::size_t run = RunLength(picture, i);
        if (c == 'd') {
            if (run > 4) run = 4;
            if (run <= 2)
                out += Number(when.day, static_cast<int>(run));
            else if (run == 3)
                out += name(settings.shortDayNames[weekday - 1], when.day, 2);
            else
                out += name(settings.dayNames[weekday - 1], when.day, 2);
        } else if (c == 'M') {
            if (run > 4) run = 4;
            if (run <= 2)
                out += Number(when.month, static_cast<int>(run));
            else if (run == 3)
                out += name(settings.shortMonthNames[month - 1], when.month, 2);
            else
                out += name(settings.monthNames[month - 1], when.month, 2);
        } else if (c == 'y') {
            if (run >= 3) {
                if (run > 4) run = 4;
                out += Number(when.year, 4);
            } else {
                out += Number(when.year % 100, 2);
                run = 2 <= run ? 2 : run;
            }
        } else {
            out.append(picture.substr(i, run));
        }
        i += run;
    }
    return out;
}

std::string FormatLongTime(const RegionalSettings& settings, int hour, int minute, int second)
{
    int shownHour = hour;
    if (settings.twelveHour) {
        shownHour = hour % 12;
        if (shownHour == 0) shownHour = 12;
    }
    std::string time = Number(shownHour, settings.hourLeadingZero ? 2 : 1) + settings.timeSeparator +
                       Number(minute, 2) + settings.timeSeparator + Number(second, 2);
    if (!settings.twelveHour) return time;
    const std::string& marker = hour < 12 ? settings.amMarker : settings.pmMarker;
    return settings.markerBeforeTime ? marker + ' ' + time : time + ' ' + marker;
}

std::string ClockText(const RegionalSettings& settings, const LocalDateTime& when)
{
    std::string text = FormatShortDate(settings, when);
    if (when.hour != 0 || when.minute != 0 || when.second != 0)
        text += ' ' + FormatLongTime(settings, when.hour, when.minute, when.second);
    return text;
}

}  // namespace txt
