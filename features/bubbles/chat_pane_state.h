#pragma once

// State shared by the chat screens for the application's life: the jump each chat should
// make when it is next opened, which chat the desktop pane shows and whether the pane
// layout is active, and the one way a link is handed to the operating system.

#include "platform/providers/provider.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// Chat id -> message id to show when that chat opens. Every change is a new map.
class ChatJumps final : public prov::Notifier<QMap<QString, QString>> {
public:
    ChatJumps() : Notifier({}) {}
    void put(const QString& chatId, const QString& messageId);
    // Removes and answers the chat's jump; without one the state stays as it was.
    std::optional<QString> take(const QString& chatId);
};

// The chat in the desktop pane; two are the same chat whatever their titles.
struct OpenChat {
    QString chatId;
    std::optional<QString> title;
    bool operator==(const OpenChat& other) const { return chatId == other.chatId; }
};

class ChatPaneController final : public prov::Notifier<std::optional<OpenChat>> {
public:
    ChatPaneController() : Notifier(std::nullopt) {}
    void open(OpenChat chat) { setState(std::move(chat)); }
    OpenChat open(QString chatId, std::optional<QString> title) {
        OpenChat chat{std::move(chatId), std::move(title)};
        setState(chat);
        return chat;
    }
    void close() { setState(std::nullopt); }
};

class PaneActive final : public prov::Notifier<bool> {
public:
    PaneActive() : Notifier(false) {}
    void set(bool active) { setState(active); }
};

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Whether an outside application took the link.
    virtual bool open(const QUrl& link) = 0;
};

class ExternalLinkOpener final : public LinkOpener {
public:
    bool open(const QUrl& link) override;
};

namespace chat_jump {
extern const prov::NotifierProvider<ChatJumps> chatJumpsProvider;
}  // namespace chat_jump

namespace chat_pane {
extern const prov::NotifierProvider<ChatPaneController> chatPaneProvider;
extern const prov::NotifierProvider<PaneActive> paneActiveProvider;
}  // namespace chat_pane

namespace link_opener {
extern const prov::Provider<std::shared_ptr<LinkOpener>> linkOpenerProvider;
}  // namespace link_opener
