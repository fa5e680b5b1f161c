#pragma once

#include <QObject>
#include <QString>
#include <atomic>

struct ca_context;

// The process's one sound player over the desktop's sound facility (libcanberra, which
// plays through the sound server). One sound at a time: starting one stops the other.
class SoundPlayer final : public QObject {
public:
    static SoundPlayer& instance();
    ~SoundPlayer() override;

    // Plays the file asynchronously; true when it started. A file that cannot be played
    // plays nothing (no fall-back sound).
    bool playFile(const QString& path, bool loop);
    // The desktop's notification sound, unless a sound of the process plays already.
    void playNotification();
    void stop();

private:
    SoundPlayer();
    bool start(const char* key, const QByteArray& value, bool loop);
    void finished(std::uint32_t id);

    ca_context* context_ = nullptr;
    std::uint32_t current_ = 0;  // 0 when nothing plays
    std::uint32_t nextId_ = 1;
    bool loop_ = false;
    QByteArray loopFile_;
};
