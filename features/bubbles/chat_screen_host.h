#pragma once

// What the chat screen's rules ask of the window around them: rebuilds, snack bars, dialogs,
// pickers, the clipboard and navigation. The page implements it; tests record it.

#include "data/content/scheduled.h"
#include "data/model/drafts.h"
#include "data/model/models.h"
#include "data/model/translation.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct ConfirmAsk {
    QString action;    // the confirm button
    QString question;  // the title when a detail is given, else the body
    std::optional<QString> detail;
    QString key = QStringLiteral("confirm");
    bool destructive = false;
};

struct ForwardChoice {
    QList<ChatSummary> chats;
    QString comment;
    bool sendNow = true;  // false: one chat picked to go on writing there
};

struct DesktopFile {
    QString path;
    QString name;
    std::optional<qint64> size;
    bool operator==(const DesktopFile&) const = default;
};

// What the send-files box answers: the files in the order shown, and how to send them.
struct SendFilesChoice {
    QList<DesktopFile> files;
    bool group = true;  // albums of up to 10
    bool asDocuments = false;
    QString caption;  // trimmed
    bool operator==(const SendFilesChoice&) const = default;
};

class ChatScreenHost {
public:
    virtual ~ChatScreenHost() = default;

    // The state changed in a way the page shows.
    virtual void changed() = 0;
    virtual void showSnack(const QString& text, std::optional<QString> detail = std::nullopt, int ms = 4000) = 0;
    virtual void hideSnack() = 0;
    // A 5 s bar with "Undo"; `closed` tells whether it closed through Undo.
    virtual void showUndo(const QString& text, std::optional<QString> detail,
                          std::function<void(bool undone)> closed) = 0;
    virtual QCoro::Task<bool> confirm(ConfirmAsk ask) = 0;
    // None when cancelled; else whether to delete for everyone.
    virtual QCoro::Task<std::optional<bool>> askDelete(int count, bool offerForEveryone,
                                                       std::optional<QString> partner) = 0;
    // A message the bridge did not deliver: true retries, false deletes, none was dismissed.
    virtual QCoro::Task<std::optional<bool>> askRetry(QString title) = 0;
    virtual QCoro::Task<std::optional<ForwardChoice>> pickForward() = 0;
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate today) = 0;
    virtual QCoro::Task<std::optional<ScheduleAt>> pickSchedule(bool reminders) = 0;
    virtual QCoro::Task<QList<DesktopFile>> pickFiles() = 0;
    // The send-files box over the files; none when it was cancelled.
    virtual QCoro::Task<std::optional<SendFilesChoice>> chooseFiles(QList<DesktopFile> files, bool asDocuments,
                                                                    QString caption) = 0;
    // Keeps a downloaded file for the user; whether that worked.
    virtual QCoro::Task<bool> keepFile(QString path, QString mimeType, QString name) = 0;
    // A kept copy of a downloaded file (under `name`) shown in the system's file manager.
    virtual QCoro::Task<void> showInFolder(QString path, QString name) = 0;
    // The save dialog offering `name`, then a copy where the user chose; a cancel does nothing.
    virtual QCoro::Task<void> saveFileAs(QString path, QString name) = 0;
    // The picture of an image file on the clipboard.
    virtual QCoro::Task<void> copyImage(QString path) = 0;
    // The part of a text the user picks to quote; none when cancelled.
    virtual QCoro::Task<std::optional<TelegramQuote>> pickQuote(QString text) = 0;
    // The user's favourite stickers changed, so that the sticker panels read them again.
    virtual void stickersChanged() {}
    virtual void copy(const QString& text) = 0;
    // Leaves the page back to the first one and shows the text there.
    virtual void closeGone(const QString& text) = 0;
    virtual void closePane() = 0;
    virtual bool paneActive() const = 0;
    virtual void openChat(const QString& chatId, const std::optional<QString>& title) = 0;
    // The translation sheet of a text; the answer also goes to `onAnswer`. Ends when it closes.
    virtual QCoro::Task<void> showTranslation(QString text, QString target,
                                              std::function<void(const Translation&)> onAnswer) = 0;
};

// The stored drafts as the screen uses them (DraftsController in the app).
class ChatDraftStore {
public:
    virtual ~ChatDraftStore() = default;
    virtual std::optional<ChatDraft> of(const QString& chatId) const = 0;
    virtual void save(const QString& chatId, const ChatDraft& draft, bool publishNow) = 0;
};
