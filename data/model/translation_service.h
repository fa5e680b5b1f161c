#pragma once

// Translating a text, forwarded to the translation client.
// One topic of the chat service; the conventions of data/model/chat_service.h hold.

#include "data/model/service_topic.h"
#include "data/model/translation.h"

#include <QString>

class TranslationService : public ServiceTopic {
public:
    virtual Task<Translation> translate(QString text, QString targetLanguage) = 0;  // (C)
};
