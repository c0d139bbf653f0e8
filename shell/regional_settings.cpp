#include "shell/regional_settings.h"

#include <QDateTime>
#include <QLocale>

#include <optional>

namespace txt {

namespace {
std::optional<RegionalSettings> g_settingsOverride;
std::optional<LocalDateTime> g_timeOverride;

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}
}  // namespace

RegionalSettings RegionalSettingsOf(const QLocale& locale)
{
    RegionalSettings s;
    s.shortDatePicture = Utf8(locale.dateFormat(QLocale::ShortFormat));
    const TimePictureSettings time = ReadTimePicture(Utf8(locale.timeFormat(QLocale::LongFormat)));
    s.hourLeadingZero = time.hourLeadingZero;
    s.timeSeparator = time.timeSeparator;
    s.twelveHour = time.twelveHour;
    s.markerBeforeTime = time.markerBeforeTime;
    s.amMarker = Utf8(locale.amText());
    s.pmMarker = Utf8(locale.pmText());
    for (int i = 0; i < 12; ++i) {
        s.monthNames[i] = Utf8(locale.monthName(i + 1, QLocale::LongFormat));
        s.shortMonthNames[i] = Utf8(locale.monthName(i + 1, QLocale::ShortFormat));
    }
    for (int i = 0; i < 7; ++i) {
        s.dayNames[i] = Utf8(locale.dayName(i + 1, QLocale::LongFormat));
        s.shortDayNames[i] = Utf8(locale.dayName(i + 1, QLocale::ShortFormat));
    }
    return s;
}

RegionalSettings SystemRegionalSettings()
{
    if (g_settingsOverride) return *g_settingsOverride;
    return RegionalSettingsOf(QLocale::system());
}

LocalDateTime CurrentLocalDateTime()
{
    if (g_timeOverride) return *g_timeOverride;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    LocalDateTime t;
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.dayOfWeek = date.dayOfWeek();
    t.hour = time.hour();
    t.minute = time.minute();
    t.second = time.second();
    return t;
}

void SetRegionalSettingsForTesting(const RegionalSettings* settings)
{
    if (settings)
        g_settingsOverride = *settings;
    else
        g_settingsOverride.reset();
}

void SetLocalDateTimeForTesting(const LocalDateTime* when)
{
    if (when)
        g_timeOverride = *when;
    else
        g_timeOverride.reset();
}

}  // namespace txt
