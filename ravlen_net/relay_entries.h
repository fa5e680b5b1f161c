#pragma once

// What the network entry routing keeps: the entry choice with the entry remembered
// per network kind and the raw entry list (the entry store), and the device id,
// the user's VLESS key, the last subscription body and its fetch time (the VLESS
// store). The routing reads the getters; saves change memory at once.

#include "data/model/network_kind.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace entries {

// "auto" unless the text is a JSON object with a text "choice".
inline const QString autoChoice = QStringLiteral("auto");

// "none", "mobile", "wifi".
QString kindName(NetworkKind kind);
std::optional<NetworkKind> kindOf(const QString& name);

struct DecodedEntries {
    QString choice = autoChoice;
    QMap<NetworkKind, QString> remembered;
};
// Never fails: unknown kinds and ids that are not texts are dropped.
DecodedEntries decodeEntries(const std::optional<QString>& text);
// {"choice": ..., "remembered": {kind name: entry id}}.
QString encodeEntries(const QString& choice, const QMap<NetworkKind, QString>& remembered);

}  // namespace entries

class EntryStore {
public:
    virtual ~EntryStore() = default;
    virtual QString choice() const = 0;
    virtual QMap<NetworkKind, QString> remembered() const = 0;
    // The last fetched entry list exactly as received; none when never fetched.
    virtual std::optional<QString> listText() const = 0;

    virtual QCoro::Task<void> save(QString choice, QMap<NetworkKind, QString> remembered) = 0;
    virtual QCoro::Task<void> saveList(QString text) = 0;
};

class MemoryEntryStore final : public EntryStore {
public:
    explicit MemoryEntryStore(QString choice = entries::autoChoice, QMap<NetworkKind, QString> remembered = {},
                              std::optional<QString> list = std::nullopt)
        : choice_(std::move(choice)), remembered_(std::move(remembered)), list_(std::move(list)) {}

    QString choice() const override { return choice_; }
    QMap<NetworkKind, QString> remembered() const override { return remembered_; }
    std::optional<QString> listText() const override { return list_; }
    QCoro::Task<void> save(QString choice, QMap<NetworkKind, QString> remembered) override;
    QCoro::Task<void> saveList(QString text) override;

private:
    QString choice_;
    QMap<NetworkKind, QString> remembered_;
    std::optional<QString> list_;
};

// What a save of the VLESS store gives: `.key`, `.body`, `.fetchedAt`.
struct VlessValues {
    std::optional<QString> key;
    std::optional<QString> body;
    qint64 fetchedAt = 0;  // ms since the epoch; 0 when never fetched
};

class VlessStore {
public:
    virtual ~VlessStore() = default;
    virtual QString deviceId() const = 0;
    virtual std::optional<QString> key() const = 0;
    virtual std::optional<QString> body() const = 0;
    virtual qint64 fetchedAt() const = 0;

    virtual QCoro::Task<void> save(VlessValues values) = 0;
};

class MemoryVlessStore final : public VlessStore {
public:
    // A fresh device id when none is given.
    explicit MemoryVlessStore(std::optional<QString> deviceId = std::nullopt, VlessValues values = {});

    QString deviceId() const override { return deviceId_; }
    std::optional<QString> key() const override { return values_.key; }
    std::optional<QString> body() const override { return values_.body; }
    qint64 fetchedAt() const override { return values_.fetchedAt; }
    QCoro::Task<void> save(VlessValues values) override;

private:
    QString deviceId_;
    VlessValues values_;
};
