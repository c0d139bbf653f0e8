// The system's regional date and time settings and the local time, as the clock reads them.
#pragma once

#include "shell/clock_text.h"

class QLocale;

namespace txt {

// The settings of the locale, read afresh at each call so that a change made while the
// program runs shows at the next tick.
RegionalSettings SystemRegionalSettings();
RegionalSettings RegionalSettingsOf(const QLocale& locale);
LocalDateTime CurrentLocalDateTime();

// Tests: fixed settings or a fixed time in place of the system's (nullptr: the system's again).
void SetRegionalSettingsForTesting(const RegionalSettings* settings);
void SetLocalDateTimeForTesting(const LocalDateTime* when);

}  // namespace txt
