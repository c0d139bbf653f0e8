/*
 * Returns the program's fixed user-visible name.
 */
#include "platform/application_title.h"

namespace txt {

QString ApplicationTitle()
{
    return QStringLiteral("澜舟墨影TXT小说阅读器");
}

}  // namespace txt
