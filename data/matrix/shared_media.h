#pragma once

// A chat's shared media, files, voice messages and links, one page at a time: the room's history
// read backwards from the server with a filter, keeping only the messages of the asked family.

#include "data/matrix/core.h"
#include "data/matrix/event_reading.h"
#include "data/model/shared_media.h"

#include <QString>

#include <memory>
#include <optional>

class SharedMedia : public std::enable_shared_from_this<SharedMedia> {
public:
    explicit SharedMedia(std::shared_ptr<Core> core);

    QCoro::Task<SharedPage> loadShared(QString chatId, std::optional<QString> from, bool links);

    // The history filter of a page, as JSON text: links carry no file.
    static QString filterFor(bool links);

    static constexpr int requestLimit = 5;
    static constexpr int eventsPerRequest = 100;
    static constexpr int enoughMessages = 30;
    static constexpr int keptEvents = 600;

private:
    QCoro::Task<SharedPage> load(QString chatId, std::optional<QString> from, bool links);
    void trimRecentEvents();

    std::shared_ptr<Core> core_;
    EventReader reader_;
};
