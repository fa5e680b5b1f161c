#pragma once

// The languages detected per chat by translations of others' messages, and the names
// of languages in the two interface languages.

#include "platform/providers/provider.h"

#include <QLocale>
#include <QMap>
#include <QString>

// Chat id -> language code ("en", "zh-TW"); lives for the whole run, across sign-ins.
class ChatLanguages final : public prov::Notifier<QMap<QString, QString>> {
public:
    ChatLanguages() : Notifier({}) {}

    void found(const QString& chatId, const QString& languageCode);
};

namespace languages {

// The name of a language in the interface language (Russian for "ru", else English);
// an unknown code comes back in capital letters.
QString languageName(const QLocale& interfaceLocale, const QString& code);
QString languageName(const QString& interfaceLanguage, const QString& code);

}  // namespace languages
