/*
 * Keeps a list ordered oldest first and a hash from each key to its list node, together with a
 * running byte total that is checked against the budget after every put.
 */
#include "widgets/byte_cache.h"

std::optional<QByteArray> ByteCache::get(const QString& key) {
    const auto found = index_.constFind(key);
    if (found == index_.cend()) return std::nullopt;
    // splice moves the node without invalidating its iterator, so the index stays valid.
    entries_.splice(entries_.end(), entries_, *found);
    return (*found)->bytes;
}

void ByteCache::put(const QString& key, QByteArray bytes) {
    // Dropping first avoids counting the old bytes twice. Oversized bytes still remove the old
    // entry.
    if (const auto found = index_.constFind(key); found != index_.cend()) drop(*found);
    if (bytes.size() > budget_) return;
    total_ += bytes.size();
    entries_.push_back({key, std::move(bytes)});
    index_.insert(key, std::prev(entries_.end()));
    while (total_ > budget_ && !entries_.empty()) drop(entries_.begin());
}

void ByteCache::drop(std::list<Entry>::iterator it) {
    total_ -= it->bytes.size();
    index_.remove(it->key);
    entries_.erase(it);
}

namespace byte_cache {

const prov::Provider<std::shared_ptr<ByteCache>> avatarCacheProvider{
    "avatarCacheProvider", [](prov::Ref) { return std::make_shared<ByteCache>(kAvatarBudget); }};

}  // namespace byte_cache
