#include "reader/shown_text_save.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <atomic>
#include <exception>
#include <thread>

#include "reader/file_replace.h"
#include "reader/line_breaks.h"
#include "reader/script_convert.h"
#include "reader/shown_text.h"

namespace txt {

namespace {

// The bytes to write: what the view shows, as the view gives it back, in the book's encoding.
std::string ShownBytes(std::string_view gbk, const DisplayTransform& transform, TextEncoding encoding,
                       std::stop_token stop = {}, const std::function<void(double)>& progress = {})
{
    std::u16string text = ShownPlainTextOf(gbk, transform, stop, progress);
    if (stop.stop_requested()) return {};
    LfToCrLf(text);
    return EncodeConvertedForSaving(text, encoding);
}

}  // namespace

bool SaveShownText(QWidget* parent, std::string_view gbk, std::shared_ptr<const DisplayTransform> transform,
                   TextEncoding encoding, const std::string& path, std::size_t backgroundBytes)
{
    if (gbk.size() < backgroundBytes) {
        ReplaceFile(path, ShownBytes(gbk, *transform, encoding));
        return true;
    }

    QProgressDialog dialog(QStringLiteral("正在转换全文并保存……"), QStringLiteral("取消"), 0, 100, parent);
    dialog.setObjectName(QStringLiteral("saveProgress"));
    dialog.setWindowTitle(QStringLiteral("保存当前"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    dialog.show();

    // Its own copy: a hot key may show another chapter while the book is converted.
    std::string bytes(gbk);
    std::atomic<bool> finished = false;
    bool written = false;
    std::exception_ptr error;
    std::jthread worker([&, transform](std::stop_token stop) {
        try {
            const auto progress = [&dialog](double share) {
                QMetaObject::invokeMethod(
                    &dialog, [&dialog, value = static_cast<int>(share * 95)] { dialog.setValue(value); },
                    Qt::QueuedConnection);
            };
            const std::string out = ShownBytes(bytes, *transform, encoding, stop, progress);
            // Once the text is complete the file is written whole; a cancel now comes too late.
            if (!stop.stop_requested()) {
                ReplaceFile(path, out);
                written = true;
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);  // wakes the loop below
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&worker] { worker.request_stop(); });
    // The window keeps answering (and drawing) while the worker runs.
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    if (error) std::rethrow_exception(error);
    return written;
}

}  // namespace txt
