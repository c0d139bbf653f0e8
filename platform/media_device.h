// A media device in the manner of the Windows multimedia control interface: at most one open
// file, played without waiting, stopped, sought to its start, asked for position and length,
// closed. Built on Qt Multimedia with its FFmpeg backend.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace txt {

// Selects the FFmpeg backend of Qt Multimedia (it decodes MP3 and WMA; the GStreamer backend of
// this platform lacks both decoders). Must run before the first player is made; a static
// initializer of this file already does it, so calling it again is harmless.
void SelectMediaBackend();

class MediaDevice : public QObject {
    Q_OBJECT
public:
    explicit MediaDevice(QObject* parent = nullptr);
    ~MediaDevice() override;  // an open device is closed, which ends the music

    QString FileName;  // the file the next Open opens

    // Closes an open device, then opens FileName. The device is chosen by the file's extension;
    // the open fails (throws Error) when no device plays that kind of file or the file cannot
    // be read, and then no device is left open.
    void Open();
    // From the current position to the end, returning at once; at the end it first goes back
    // to the start (auto-rewind). Throws when no device is open.
    void Play();
    // Stops where it is; the device stays open. Throws when no device is open.
    void Stop();
    // Goes back to the start (stopping a playing device). Throws when no device is open.
    void Rewind();
    // Milliseconds from the start; the length once the end was reached. Asks without checking:
    // 0 when no device is open.
    qint64 Position() const;
    // Milliseconds. Throws when no device is open.
    qint64 Length() const;
    void Close();

    bool IsOpen() const { return player_ != nullptr; }
    bool IsPlaying() const;

    // True when a device plays files of this name's extension.
    static bool HasDeviceFor(const QString& fileName);

private:
    void RequireOpen() const;

    QMediaPlayer* player_ = nullptr;
    QAudioOutput* output_ = nullptr;
    bool atEnd_ = false;
};

}  // namespace txt
