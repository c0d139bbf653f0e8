// Saving the whole text a view shows in another script: a long book takes a while to convert,
// so the conversion runs off the window's thread under a progress dialog that can cancel it, and
// the file is replaced only once the converted text is complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "reader/encoding.h"

class QWidget;

namespace txt {

class DisplayTransform;

// Texts shorter than this are converted at once: a chapter takes a few milliseconds.
inline constexpr std::size_t kSaveInBackgroundBytes = 256 * 1024;

// Writes `gbk` (the view's bytes) as shown through `transform` to `path` (the file system's
// encoding): every line break CR LF, in `encoding` where every character fits and otherwise
// GB18030. False when the user cancelled: the file is left as it was. Throws FileReplaceError.
bool SaveShownText(QWidget* parent, std::string_view gbk, std::shared_ptr<const DisplayTransform> transform,
                   TextEncoding encoding, const std::string& path,
                   std::size_t backgroundBytes = kSaveInBackgroundBytes);

}  // namespace txt
