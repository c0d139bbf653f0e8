// The reading place of full-text mode kept in the book's section (`fulltext_place`): written
// once a second when it moved, at the end of a session, offered again at the restore, and given
// up when chapter mode stores its own place.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>

#include "reader/reader_parts.h"

namespace txt {

class WholeBookPlaceKeeper : public QObject {
    Q_OBJECT
public:
    // `spoken` gives the view position of the sentence being read aloud, if any: that is the place
    // then.
    WholeBookPlaceKeeper(ReaderParts parts, std::function<std::optional<int>()> spoken);

    // Writes the place when it moved (or always), while the whole book is on show.
    void Write(bool always = false);
    // The restore: a place stored in full-text mode asks the question and shows it; false when
    // the book's section holds none (the chapter mode's restore goes on).
    bool Restore();
    // Chapter mode stored its place: one kept in full-text mode no longer counts.
    void ChapterPlaceStored();

private:
    ReaderParts parts_;
    std::function<std::optional<int>()> spoken_;
    QTimer timer_;
    bool stored_ = false;  // the book's section holds a place of full-text mode
    std::size_t written_ = 0;
};

}  // namespace txt
