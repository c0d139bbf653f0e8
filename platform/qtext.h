// GBK texts to and from the widgets: the only place where the user interface meets the code page.
#pragma once

#include <QString>
#include <string_view>

#include "platform/codepage.h"
#include "base/text_utils.h"

namespace txt {

QString ToQ(std::string_view gbk);
Text FromQ(const QString& text);

// A fixed text of the program, written in UTF-8 in the source, as GBK bytes.
Text G(const char* utf8);

// A native file name (UTF-8 on POSIX) as GBK, and back.
Text FileNameToGbk(const QString& nativePath);
QString GbkToFileName(std::string_view gbk);

}  // namespace txt
