/*
 * Plays one sound at a time through a libcanberra context that is created once for the process.
 * Each start cancels the sound before it, tags the new one with a fresh id and records that id in
 * current_. The library's finish callback is queued back to the UI thread, where finished() acts
 * only on the id that is still current and, for a looping file, starts the same file again.
 */
#include "runner/sound_player.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <canberra.h>
#include <string_view>

SoundPlayer& SoundPlayer::instance() {
    static SoundPlayer* player = new SoundPlayer;
    return *player;
}

SoundPlayer::SoundPlayer() {
    // A failed context creation leaves context_ null, and start() then plays nothing and answers
    // false.
    if (ca_context_create(&context_) != CA_SUCCESS) context_ = nullptr;
    if (context_) ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "RavlenChat", nullptr);
}

SoundPlayer::~SoundPlayer() {
    if (context_) ca_context_destroy(context_);
}

bool SoundPlayer::playFile(const QString& path, bool loop) {
    if (!QFileInfo(path).isFile()) return false;
    return start(CA_PROP_MEDIA_FILENAME, QFile::encodeName(path), loop);
}

void SoundPlayer::playNotification() {
    if (current_ != 0) return;
    start(CA_PROP_EVENT_ID, "message-new-instant", false);
}

void SoundPlayer::stop() {
    if (context_ && current_ != 0) ca_context_cancel(context_, current_);
    current_ = 0;
    loop_ = false;
}

bool SoundPlayer::start(const char* key, const QByteArray& value, bool loop) {
    if (!context_) return false;
    // Stopping first means a failed start still ends in silence rather than in the old sound.
    stop();
    const std::uint32_t id = nextId_++;
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS) return false;
    ca_proplist_sets(properties, key, value.constData());
    // Called on the sound library's thread; the rest happens on the UI thread.
    auto onFinished = [](ca_context*, std::uint32_t id, int, void* self) {
        QMetaObject::invokeMethod(
            static_cast<SoundPlayer*>(self), [self, id] { static_cast<SoundPlayer*>(self)->finished(id); },
            Qt::QueuedConnection);
    };
    const int result = ca_context_play_full(context_, id, properties, onFinished, this);
    ca_proplist_destroy(properties);
    if (result != CA_SUCCESS) return false;
    current_ = id;
    // Only a file can loop; a looping notification event id plays once.
    loop_ = loop && key == std::string_view(CA_PROP_MEDIA_FILENAME);
    loopFile_ = loop_ ? value : QByteArray();
    return true;
}

void SoundPlayer::finished(std::uint32_t id) {
    // A cancelled or replaced sound still reports its end, but with an old id that no longer
    // matches current_, so it restarts nothing.
    if (id != current_) return;
    current_ = 0;
    if (loop_) start(CA_PROP_MEDIA_FILENAME, loopFile_, true);
}
