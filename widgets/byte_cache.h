#pragma once

// Encoded pictures kept in memory, least recently used first out, within a byte budget.
// One cache of 16 MiB holds avatars and reaction pictures so that scrolled lists do not
// fetch them again.

#include "platform/providers/provider.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <list>
#include <memory>
#include <optional>

class ByteCache {
public:
    explicit ByteCache(qint64 budget) : budget_(budget) {}

    // The bytes under the key; a hit makes the entry the newest.
    std::optional<QByteArray> get(const QString& key);
    // Replaces the entry; bytes larger than the whole budget are not kept. Then the oldest
    // entries go until the total is within the budget.
    void put(const QString& key, QByteArray bytes);

    qint64 total() const { return total_; }
    qint64 budget() const { return budget_; }
    int count() const { return int(entries_.size()); }

private:
    struct Entry {
        QString key;
        QByteArray bytes;
    };
    void drop(std::list<Entry>::iterator it);

    qint64 budget_;
    qint64 total_ = 0;
    std::list<Entry> entries_;  // oldest first
    QHash<QString, std::list<Entry>::iterator> index_;
};

namespace byte_cache {

inline constexpr qint64 kAvatarBudget = 16 * 1024 * 1024;

// The one cache of avatars and reaction pictures.
extern const prov::Provider<std::shared_ptr<ByteCache>> avatarCacheProvider;

}  // namespace byte_cache
