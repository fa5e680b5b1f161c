#include "features/desktop/call_tones.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace call_tones {

namespace {

void put32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

}  // namespace

QList<Segment> segmentsOf(const QString& tone) {
    if (tone == u"ringback"_s) return {{425, 0, 1000, 4000}};
    if (tone == u"busy"_s) return {{425, 0, 500, 500}, {425, 0, 500, 0}};
    if (tone == u"end"_s) return {{400, 1200, 250, 50}};
    if (tone == u"ringtone"_s) return {{425, 0, 400, 200}, {425, 0, 400, 2000}};
    return {};
}

QList<qint16> samplesOf(const QList<Segment>& segments) {
    QList<qint16> samples;
    for (const Segment& s : segments) {
        const int n = int(qint64(std::max(0, s.soundMs)) * kSampleRate / 1000);
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / kSampleRate;
            double v = std::sin(2 * std::numbers::pi * s.frequency * t);
            if (s.secondFrequency > 0) v = (v + std::sin(2 * std::numbers::pi * s.secondFrequency * t)) / 2;
            // 5 ms ramps, so every sound starts and ends on 0 instead of clicking.
            const double envelope = std::min(1.0, std::min(i, n - 1 - i) / 40.0);
            samples.append(qint16(std::lround(v * envelope * 12000)));
        }
        const int silence = int(qint64(std::max(0, s.silenceMs)) * kSampleRate / 1000);
        samples.append(QList<qint16>(silence, 0));
    }
    return samples;
}

QByteArray toneWav(const QList<Segment>& segments) {
    const QList<qint16> samples = samplesOf(segments);
    const quint32 dataSize = quint32(samples.size() * 2);
    QByteArray out;
    out.reserve(44 + int(dataSize));
    out.append("RIFF");
    put32(out, 36 + dataSize);
    out.append("WAVE");
    out.append("fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, dataSize);
    for (const qint16 v : samples) put16(out, quint16(v));
    return out;
}

}  // namespace call_tones

// Every awaited operation is named first: the compiler mishandles temporaries of co_await
// operands and block-scope locals of coroutines.
QCoro::Task<void> RunnerSoundPlayer::play(QString path, bool loop) {
    const QVariantMap arguments{{u"path"_s, path}, {u"loop"_s, loop}};
    QCoro::Task<std::optional<QVariant>> calling = call_(u"playSound"_s, arguments);
    co_await calling;
}

QCoro::Task<void> RunnerSoundPlayer::stop() {
    QCoro::Task<std::optional<QVariant>> calling = call_(u"stopSound"_s, QVariant());
    co_await calling;
}

QString CallTones::toneFile(const QString& name) const {
    const QString path = QDir(options_.tonesFolder).filePath(name + u".wav"_s);
    if (QFileInfo(path).isFile()) return path;
    const auto segments = call_tones::segmentsOf(name);
    if (segments.isEmpty()) throw std::runtime_error(QString(u"call tones: no tone " + name).toStdString());
    if (!QDir().mkpath(options_.tonesFolder))
        throw std::runtime_error(QString(u"call tones: cannot create " + options_.tonesFolder).toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QString(u"call tones: " + file.errorString()).toStdString());
    file.write(call_tones::toneWav(segments));
    if (!file.commit()) throw std::runtime_error(QString(u"call tones: " + file.errorString()).toStdString());
    return path;
}

QCoro::Task<void> CallTones::ring() {
    QCoro::Task<void> showing;
    QCoro::Task<void> playing;
    if (options_.beforeRing) {
        showing = options_.beforeRing();
        co_await showing;
    }
    const bool system = options_.ringtone && QFileInfo(*options_.ringtone).isFile();
    const QString path = system ? *options_.ringtone : toneFile(u"ringtone"_s);
    playing = options_.player->play(path, true);
    co_await playing;
}

QCoro::Task<void> CallTones::stopRinging() {
    QCoro::Task<void> stopping = options_.player->stop();
    co_await stopping;
}

QCoro::Task<void> CallTones::tone(CallTone tone) {
    QCoro::Task<void> sounding;
    if (tone == CallTone::stop) sounding = options_.player->stop();
    else if (tone == CallTone::ringback) sounding = options_.player->play(toneFile(u"ringback"_s), true);
    else sounding = options_.player->play(toneFile(tone == CallTone::busy ? u"busy"_s : u"end"_s), false);
    co_await sounding;
}
