#include "platform/codepage.h"

#include <array>
#include <memory>

namespace txt {
namespace {

#include "platform/cp936_table.inc"

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kEuro = 0x20AC;

char16_t DoubleByte(unsigned char lead, unsigned char trail)
{
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    return kCp936DoubleByte[(lead - 0x81) * 191 + (trail - 0x40)];
}

// Unicode (BMP) to GBK: 0 for unmapped, else the byte (<0x100) or lead*256+trail.
const std::array<unsigned short, 65536>& EncodeTable()
{
    static const std::unique_ptr<std::array<unsigned short, 65536>> table = [] {
        auto t = std::make_unique<std::array<unsigned short, 65536>>();
        t->fill(0);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char16_t u = DoubleByte(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                if (u != 0 && (*t)[u] == 0) (*t)[u] = static_cast<unsigned short>(lead * 256 + trail);
            }
        }
        (*t)[kEuro] = 0x80;
        return t;
    }();
    return *table;
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk)
{
    std::u16string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size();) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b == 0x80) {
            out.push_back(kEuro);
            ++i;
        } else if (b == 0xFF || i + 1 >= gbk.size()) {
            out.push_back(kReplacement);
            ++i;
        } else {
            const char16_t u = DoubleByte(b, static_cast<unsigned char>(gbk[i + 1]));
            if (u != 0) {
                out.push_back(u);
                i += 2;
            } else {
                // Keep the second byte: it may be ASCII (a line break, say) or start a character.
                out.push_back(kReplacement);
                ++i;
            }
        }
    }
    return out;
}

std::string Utf16ToGbk(std::u16string_view text)
{
    const auto& table = EncodeTable();
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        const unsigned short g = (u >= 0xD800 && u <= 0xDFFF) ? 0 : table[u];
        if (g == 0) {
            out.push_back('?');
        } else if (g < 0x100) {
            out.push_back(static_cast<char>(g));
        } else {
            out.push_back(static_cast<char>(g >> 8));
            out.push_back(static_cast<char>(g & 0xFF));
        }
    }
    return out;
}

namespace {
std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        if (i + len > s.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
}  // namespace

std::string Utf8ToGbk(std::string_view utf8)
{
    return Utf16ToGbk(Utf8ToUtf16(utf8));
}
std::string GbkToUtf8(std::string_view gbk)
{
    return Utf16ToUtf8(GbkToUtf16(gbk));
}

}  // namespace txt
