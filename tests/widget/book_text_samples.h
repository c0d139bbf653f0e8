// Texts for the text view's tests and its layout's: the samples that catch where a text of our
// own differs from the standard control's, and the helpers that make and read them.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "widget_fixture.h"

namespace txt::test {

// The text as the reader gave it to the standard control before it had a view of its own:
// decoded, and each CR right before an LF dropped.
inline QString Decoded(std::string_view gbk)
{
    const std::u16string decoded = GbkToUtf16(gbk);
    std::u16string text;
    text.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (!(decoded[i] == u'\r' && i + 1 < decoded.size() && decoded[i + 1] == u'\n')) text += decoded[i];
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// GB18030 bytes: GBK where GBK has the character, four bytes for every other one.
inline std::string Bytes(const QString& text)
{
    return Utf16ToGb18030(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

inline QString Repeat(const QString& s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Sample {
    const char* name;
    std::string bytes;
};

// Texts that catch what differs between a text of our own and the standard control's: every
// kind of line break, tabs, characters of two code units, bytes that are no character, empty
// paragraphs, long paragraphs that wrap at words, anywhere, and at runs of blanks.
inline const std::vector<Sample>& Samples()
{
    static const std::vector<Sample> samples = [] {
        const QString words = Repeat(QStringLiteral("reading a book under the lamp, "), 8);
        const QString han = Repeat(QStringLiteral("山高水长云起风生，"), 24);
        const QString blanks = Repeat(QStringLiteral("word     "), 12) + QString(70, QLatin1Char(' ')) +
                               QStringLiteral("end  ") + Repeat(QStringLiteral("长"), 30) + QStringLiteral("   x");
        const QString anywhere =
            Repeat(QStringLiteral("abcdefghij"), 12) + QStringLiteral(" ") + Repeat(QStringLiteral("0123456789"), 9);
        return std::vector<Sample>{
            {"crlf", Gbk("第一行\r\n第二行文字\r\n第三")},
            {"lf", Gbk("one\ntwo words\n三")},
            {"lone cr", Gbk("甲乙\r丙丁\r\r戊")},
            {"cr cr lf", Gbk("ab\r\r\ncd\r\n\r\nef\r\r")},
            {"tabs", Gbk("a\tb\t\t中文\tc\r\n\tx\ty\t")},
            {"beyond the bmp", Bytes(QString::fromUtf8("前😀后𠀀字\r\n😀😀\r\n𠀀 x 😀"))},
            {"bad bytes", std::string("\x81\x20"
                                      "ab\xff\r\n\x81\r\n") +
                              Gbk("中") + "\x80x\xfe"},
            {"empty", ""},
            {"ends with a break", Gbk("末行\r\n")},
            {"only breaks", "\r\n\n\r"},
            {"long paragraphs", Bytes(han + QStringLiteral("\r\n") + words + QStringLiteral("\r\n\r\n") + han + words +
                                      QStringLiteral("\r\n") + anywhere)},
            {"blanks at wrap points", Bytes(blanks + QStringLiteral("\r\n") + blanks)},
            {"separators", Bytes(QString::fromUtf8("a\u00A0b c\u2028d\r\ne\u00A0\u00A0f"))},
        };
    }();
    return samples;
}

// The caret positions the standard control can stand at (not inside a surrogate pair).
inline std::vector<int> Positions(const QString& text, int most = 160)
{
    std::vector<int> all;
    for (int p = 0; p <= text.size(); ++p)
        if (p == 0 || p == text.size() || !text.at(p - 1).isHighSurrogate()) all.push_back(p);
    if (static_cast<int>(all.size()) <= most) return all;
    std::vector<int> some;
    const double step = double(all.size()) / most;
    for (int i = 0; i < most; ++i) some.push_back(all[static_cast<std::size_t>(i * step)]);
    some.push_back(all.back());
    return some;
}

}  // namespace txt::test
