// Background music: one file played in a loop until stopped. Nothing here is ever reported.
#include <QAction>

#include "app/tform1.h"
#include "platform/dialogs.h"
#include "platform/media_device.h"
#include "platform/qtext.h"

namespace txt {

namespace {
MediaDevice& Player(TForm1& form)
{
    if (!form.mp1) form.mp1 = new MediaDevice(&form);
    return *form.mp1;
}
}  // namespace

void TForm1::O1Click()
{
    try {
        const std::optional<QString> file = Dialogs::OpenFile(this, QStringLiteral("*.mp3/*.wma|*.mp3;*.wma"));
        if (!file) return;
        MediaDevice& player = Player(*this);
        player.FileName = *file;
        player.Open();
        player.Play();
        tmr3->start();
        const Text track = FileBaseName(FileNameToGbk(*file));
        Item("N3")->setText(QStringLiteral("当前播放：") + ToQ(track) + QStringLiteral("&"));
    } catch (...) {
        // silent: the steps after the failing one are not done
    }
}

void TForm1::tmr3Timer()
{
    try {
        MediaDevice& player = Player(*this);
        const qint64 position = player.Position();
        const qint64 length = player.Length();
        if (position == length) {
            player.Rewind();
            player.Play();
        }
    } catch (...) {
    }
}

void TForm1::S2Click()
{
    try {
        Player(*this).Stop();
        tmr3->stop();
        Item("N3")->setText(QStringLiteral("当前播放：无&"));
    } catch (...) {
    }
}

}  // namespace txt
