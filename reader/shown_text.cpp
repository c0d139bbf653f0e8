#include "reader/shown_text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "reader/line_breaks.h"

namespace txt {

namespace {

// What the standard control's plain text makes of a character.
inline char16_t AsPlainText(char16_t c)
{
    switch (c) {
        case u'\r':
        case 0x2028:
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1:
            return u'\n';
        case 0xA0:
            return u' ';
        default:
            return c;
    }
}

QString ToQString(std::u16string&& text)
{
    for (char16_t& c : text) c = AsPlainText(c);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

void MakePlain(QString& text)
{
    for (QChar& c : text) c = QChar(AsPlainText(c.unicode()));
}

}  // namespace

QString PlainTextOf(std::string_view gbk)
{
    std::u16string text = GbkToUtf16(gbk);
    // One line break where the bytes have CR LF; every other CR is a break of its own.
    DropCrBeforeLf(text);
    return ToQString(std::move(text));
}

QString ParagraphTextIn(const LineIndex& index, std::string_view bytes, int para)
{
    const auto start = static_cast<std::size_t>(index.ByteStart(para));
    const auto end = static_cast<std::size_t>(index.ContentEnd(para));
    if (end > bytes.size() || start > end) return {};  // the bytes went since they were indexed
    const std::u16string text = GbkToUtf16(bytes.substr(start, end - start));
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

QString TextIn(const LineIndex& index, std::string_view bytes, int from, int to)
{
    from = std::clamp(from, 0, static_cast<int>(index.Units()));
    to = std::clamp(to, from, static_cast<int>(index.Units()));
    if (from == to) return {};
    QString out;
    out.reserve(to - from);
    for (int p = index.ParagraphAt(from); p < index.Count() && index.UnitStart(p) < to; ++p) {
        const QString text = ParagraphTextIn(index, bytes, p);
        const int start = static_cast<int>(index.UnitStart(p));
        const int a = std::max(from - start, 0);
        const int b = std::min(to - start, static_cast<int>(text.size()));
        if (b > a) out += QStringView(text).mid(a, b - a);
        if (index.EndsWithBreak(p) && start + text.size() >= from && start + text.size() < to) out += u'\n';
    }
    MakePlain(out);
    return out;
}

QString ShownTextIn(const LineIndex& index, std::string_view bytes, const DisplayTransform& transform, int from, int to,
                    std::stop_token stop, const std::function<void(int)>& onParagraphs)
{
    from = std::clamp(from, 0, static_cast<int>(index.Units()));
    to = std::clamp(to, from, static_cast<int>(index.Units()));
    QString out;
    for (int p = index.ParagraphAt(from); from < to && p < index.Count() && index.UnitStart(p) < to; ++p) {
        if (p % 1024 == 0 && (onParagraphs || stop.stop_possible())) {
            if (stop.stop_requested()) return {};
            if (onParagraphs) onParagraphs(1024);
        }
        const int start = static_cast<int>(index.UnitStart(p));
        const int length = static_cast<int>(index.UnitLength(p));
        PositionMap map;
        const QString shown = transform.Display(ParagraphTextIn(index, bytes, p), map);
        const int a = map.ToDisplay(std::max(from - start, 0));
        const int b = map.ToDisplay(std::min(to - start, length));
        if (b > a) out += QStringView(shown).mid(a, b - a);
        if (index.EndsWithBreak(p) && start + length >= from && start + length < to) out += u'\n';
    }
    MakePlain(out);
    return out;
}

std::u16string ShownPlainTextOf(std::string_view gbk, const DisplayTransform& transform, std::stop_token stop,
                                const std::function<void(double)>& progress)
{
    LineIndex index;
    index.Build(gbk);
    // A long text in parts of whole paragraphs, one a core: each paragraph is shown the same
    // whichever part it is in, so the parts joined are the text converted in one go.
    const int count = index.Count();
    const int parts = gbk.size() < kShownTextPartBytes
                          ? 1
                          : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<QString> shown(static_cast<std::size_t>(parts));
    std::atomic<std::int64_t> done = 0;
    const auto onParagraphs = [&](int paragraphs) {
        const std::int64_t now = done += paragraphs;
        if (progress) progress(std::min(1.0, static_cast<double>(now) / count));
    };
    {
        std::vector<std::jthread> workers;
        for (int part = 0; part < parts; ++part) {
            const int first = static_cast<int>(static_cast<std::int64_t>(count) * part / parts);
            const int end = static_cast<int>(static_cast<std::int64_t>(count) * (part + 1) / parts);
            const int from = static_cast<int>(index.UnitStart(first));
            const int to = end < count ? static_cast<int>(index.UnitStart(end)) : static_cast<int>(index.Units());
            auto work = [&, part, from, to] {
                shown[static_cast<std::size_t>(part)] =
                    ShownTextIn(index, gbk, transform, from, to, stop, onParagraphs);
            };
            if (part + 1 == parts) {
                work();  // the last part on this thread
            } else {
                workers.emplace_back(work);
            }
        }
    }
    if (stop.stop_requested()) return {};
    std::size_t size = 0;
    for (const QString& part : shown) size += static_cast<std::size_t>(part.size());
    std::u16string text;
    text.reserve(size);
    for (QString& part : shown) {
        text.append(reinterpret_cast<const char16_t*>(part.utf16()), static_cast<std::size_t>(part.size()));
        part = QString();
    }
    return text;
}

}  // namespace txt
