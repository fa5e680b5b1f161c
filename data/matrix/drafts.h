#pragma once

// Each chat's unsent draft, kept on the homeserver as the room account data com.ravlen.draft:
// the stream of all drafts for the drafts controller and the write of one draft.

#include "data/model/drafts.h"
#include "data/matrix/core.h"

#include <QMap>
#include <QString>

#include <memory>

class Drafts : public std::enable_shared_from_this<Drafts> {
public:
    explicit Drafts(std::shared_ptr<Core> core);

    async::Stream<QMap<QString, ChatDraft>> watchDrafts();
    QCoro::Task<void> setDraft(QString chatId, ChatDraft draft);

    // Every joined room that holds a draft, an empty one included.
    QMap<QString, ChatDraft> drafts() const;
    static bool touchesDraft(const matrix::SyncUpdate& sync);

    static inline const QString draftType = QStringLiteral("com.ravlen.draft");

private:
    QCoro::Task<void> write(QString chatId, ChatDraft draft);

    std::shared_ptr<Core> core_;
};
