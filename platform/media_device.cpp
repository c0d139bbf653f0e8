#include "platform/media_device.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

#include "base/text_utils.h"

namespace txt {

void SelectMediaBackend()
{
#ifdef _WIN32
    _putenv_s("QT_MEDIA_BACKEND", "ffmpeg");
#else
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
#endif
}

namespace {
// Runs before main, so before any player exists, in every program that plays music.
const bool g_backendSelected = (SelectMediaBackend(), true);

constexpr int kOpenWaitMs = 15000;
}  // namespace

MediaDevice::MediaDevice(QObject* parent) : QObject(parent)
{
    (void)g_backendSelected;
}

MediaDevice::~MediaDevice()
{
    Close();
}

bool MediaDevice::HasDeviceFor(const QString& fileName)
{
    // The kinds of sound file the media system plays, by extension.
    static const char* const kExtensions[] = {"mp3",  "mp2", "mpa", "wma", "asf", "wav", "aif", "aiff",
                                              "aifc", "au",  "snd", "m4a", "aac", "ogg", "flac"};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const char* extension : kExtensions)
        if (suffix == QLatin1String(extension)) return true;
    return false;
}

void MediaDevice::Open()
{
    Close();
    if (!HasDeviceFor(FileName)) throw Error("The specified file cannot be played: no device plays this kind of file.");
    const QFileInfo info(FileName);
    if (!info.isFile() || !info.isReadable()) throw Error("The specified file cannot be read.");
    // With no sound output at all there is no device to play on; the player would also crash
    // writing to the missing output.
    if (QMediaDevices::audioOutputs().isEmpty()) throw Error("There is no sound device to play on.");

    auto* player = new QMediaPlayer(this);
    auto* output = new QAudioOutput(player);
    player->setAudioOutput(output);
    bool failed = false;
    QEventLoop loop;
    connect(player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) failed = true;
        if (status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia) loop.quit();
    });
    connect(player, &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError) {
            failed = true;
            loop.quit();
        }
    });
    // The file goes to the player as an open stream: the player's own handling of local
    // addresses loses names with characters outside ASCII.
    auto* file = new QFile(info.absoluteFilePath(), player);
    if (!file->open(QIODevice::ReadOnly)) {
        delete player;
        throw Error("The specified file cannot be read.");
    }
    player->setSourceDevice(file, QUrl::fromLocalFile(info.absoluteFilePath()));
    // The open waits for the file to be read, as long as it takes within reason.
    const auto ready = [&] {
        const auto status = player->mediaStatus();
        return failed || status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::LoadedMedia ||
               status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::BufferingMedia;
    };
    if (!ready()) {
        QTimer::singleShot(kOpenWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (failed || !ready() || player->mediaStatus() == QMediaPlayer::InvalidMedia ||
        player->error() != QMediaPlayer::NoError) {
        delete player;
        throw Error("The specified file cannot be played on this device.");
    }
    player_ = player;
    output_ = output;
    atEnd_ = false;
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) atEnd_ = true;
    });
}

void MediaDevice::RequireOpen() const
{
    if (!player_) throw Error("No device is open.");
}

void MediaDevice::Play()
{
    RequireOpen();
    if (Position() == Length()) Rewind();
    atEnd_ = false;
    player_->play();
}

void MediaDevice::Stop()
{
    RequireOpen();
    if (player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
}

void MediaDevice::Rewind()
{
    RequireOpen();
    if (player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
    player_->setPosition(0);
    atEnd_ = false;
}

qint64 MediaDevice::Position() const
{
    if (!player_) return 0;
    if (atEnd_) return player_->duration();
    return player_->position();
}

qint64 MediaDevice::Length() const
{
    RequireOpen();
    return player_->duration();
}

bool MediaDevice::IsPlaying() const
{
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

void MediaDevice::Close()
{
    if (!player_) return;
    QMediaPlayer* player = player_;
    player_ = nullptr;
    output_ = nullptr;
    atEnd_ = false;
    player->stop();
    delete player;
}

}  // namespace txt
