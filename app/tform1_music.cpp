// Background music: one file played in a loop until stopped. Nothing here is ever reported.
#include <QAction>

#include "app/tform1.h"
#include "platform/dialogs.h"
#include "platform/media_device.h"
#include "platform/qtext.h"

namespace txt {

namespace {
}  // namespace

MediaDevice& TForm1::Player()
{
    if (!mp1_) mp1_ = new MediaDevice(this);
    return *mp1_;
}

bool TForm1::MusicPlaying() const
{
    return mp1_ && mp1_->IsPlaying();
}

void TForm1::PauseMusic()
{
    if (!MusicPlaying()) return;
    try {
        // Stopped where it is: playing again goes on from there. The loop would start it again
        // at its end.
        mp1_->Stop();
        tmr3_->stop();
    } catch (...) {
    }
}

void TForm1::PlayMusicOn()
{
    // Music the user stopped meanwhile (停止), or never opened, stays as it is.
    QAction* track = Item("N3");
    if (!mp1_ || !mp1_->IsOpen() || (track && track->text() == QStringLiteral("当前播放：无&"))) return;
    try {
        mp1_->Play();
        tmr3_->start();
    } catch (...) {
        // The music cannot play on: it stays stopped, as its own commands leave it.
    }
}

void TForm1::O1Click()
{
    try {
        const std::optional<QString> file = Dialogs::OpenFile(this, QStringLiteral("*.mp3/*.wma|*.mp3;*.wma"));
        if (!file) return;
        MediaDevice& player = Player();
        player.FileName = *file;
        player.Open();
        player.Play();
        tmr3_->start();
        const Text track = FileBaseName(FileNameToGbk(*file));
        Item("N3")->setText(QStringLiteral("当前播放：") + ToQ(track) + QStringLiteral("&"));
    } catch (...) {
        // silent: the steps after the failing one are not done
    }
}

void TForm1::tmr3Timer()
{
    try {
        MediaDevice& player = Player();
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
        Player().Stop();
        tmr3_->stop();
        Item("N3")->setText(QStringLiteral("当前播放：无&"));
    } catch (...) {
    }
}

}  // namespace txt
