#include "platform/qtext.h"

namespace txt {

QString ToQ(std::string_view gbk)
{
    const std::u16string u = GbkToUtf16(gbk);
    return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

Text FromQ(const QString& text)
{
    return Utf16ToGbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

Text G(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

Text FileNameToGbk(const QString& nativePath)
{
    return FromQ(nativePath);
}

QString GbkToFileName(std::string_view gbk)
{
    return ToQ(gbk);
}

}  // namespace txt
