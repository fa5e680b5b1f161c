// The chunked road of large files (see media.h): above 20 MiB, when the maker's upload API
// takes the size, the file goes there part by part, read from disk, never whole in memory.

#include "data/matrix/media.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 partThreshold = 20971520;  // 20 MiB
constexpr qint64 partLimitAgeMs = 600000;

}  // namespace

QCoro::Task<bool> Media::goesInParts(QString path) {
    auto self = shared_from_this();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= partThreshold) co_return false;
    Core& core = *core_;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!core.partLimit || !core.partLimitAt || core.partLimitAt->msecsTo(now) > partLimitAgeMs) {
        auto asking = core.partUploader->maxSize();
        core.partLimit = co_await std::move(asking);
        core.partLimitAt = now;
    }
    // Without the uploader's answer the ordinary road and its cap apply.
    if (!core.partLimit) co_return false;
    if (info.size() > *core.partLimit)
        throw ChatException(ChatError::fileTooLarge,
                            u"the file has %1 bytes, at most %2 can be sent"_s.arg(info.size()).arg(*core.partLimit));
    co_return true;
}

QCoro::Task<QString> Media::uploadInParts(Core::PreparingPtr record, QString chatId, QString mimeType) {
    auto self = shared_from_this();
    const auto source = FilePartSource::open(record->file.path);
    std::weak_ptr<Core> weak = core_;
    const QString txid = record->txid;
    PartUploader::Progress progress = [weak, txid, chatId](qint64 sent, qint64 total) {
        const auto core = weak.lock();
        if (!core) return;
        const auto found = core->uploads.find(txid);
        if (found == core->uploads.end()) return;
        found->sent = sent;
        found->total = total;
        core->uploadProgressed(chatId);
    };
    PartUploader::StopTest stop = [record] { return record->cancelled; };
    const QString resumeKey = record->sentKey ? *record->sentKey : txid;
    auto uploading = core_->partUploader->upload(source, mimeType, record->file.name, std::move(progress), resumeKey,
                                                 std::move(stop));
    co_return co_await std::move(uploading);
}
