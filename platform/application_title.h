// The program's name as the user sees it.
#pragma once

#include <QString>

namespace txt {

// The application title, which names the taskbar button and titles the general error report.
QString ApplicationTitle();

}  // namespace txt
