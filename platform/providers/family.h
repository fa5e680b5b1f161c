#pragma once

#include "platform/providers/provider.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

namespace prov {

// A provider keyed by one argument: each key has its own independent entry.
//
//   const prov::StreamFamily<QString, QList<ChatMessage>> messagesProvider{"messagesProvider",
//       [](prov::Ref ref, const QString& chatId) { return ref.watch(chatServiceProvider)->watchMessages(chatId); }};
//   ref.watch(messagesProvider(chatId));
//
// Key needs operator<. The entry of a key keeps its identity while any container holds it or
// anyone holds its handle; after it was dropped, the same key makes a new entry.
template <typename P, typename Key>
class Family {
public:
    using Result = typename P::Result;
    using Compute = std::function<Result(Ref, const Key&)>;

    Family(QAnyStringView name, Compute compute, Lifetime lifetime = Lifetime::container)
        : core_(std::make_shared<Core>(Core{name.toString(), lifetime, std::move(compute), {}, 64})) {}

    const QString& name() const { return core_->name; }

    P operator()(const Key& key) const {
        auto& entries = core_->entries;
        if (auto it = entries.find(key); it != entries.end()) {
            if (auto def = it->second.lock()) return P(detail::fromDef, std::move(def));
        }
        std::function<Result(Ref)> compute = [core = core_, key](Ref ref) {
            return core->compute(std::move(ref), key);
        };
        auto def = detail::makeDef<Result>(entryName(key), std::move(compute), core_->lifetime);
        entries[key] = def;
        if (entries.size() >= core_->sweepAt) sweep();
        return P(detail::fromDef, std::move(def));
    }

private:
    struct Core {
        QString name;
        Lifetime lifetime;
        Compute compute;
        std::map<Key, std::weak_ptr<const detail::Def<Result>>> entries;
        std::size_t sweepAt;
    };

    QString entryName(const Key& key) const {
        if constexpr (std::is_convertible_v<const Key&, QString>) return core_->name + u'(' + QString(key) + u')';
        else if constexpr (std::is_integral_v<Key>) return core_->name + u'(' + QString::number(key) + u')';
        else if constexpr (std::is_enum_v<Key>)
            return core_->name + u'(' + QString::number(static_cast<long long>(key)) + u')';
        else return core_->name;
    }

    // Forgets keys whose entries are gone everywhere, so the map tracks live entries only.
    void sweep() const {
        auto& entries = core_->entries;
        std::erase_if(entries, [](const auto& e) { return e.second.expired(); });
        core_->sweepAt = std::max<std::size_t>(64, entries.size() * 2);
    }

    std::shared_ptr<Core> core_;
};

template <typename Key, typename T>
using ProviderFamily = Family<Provider<T>, Key>;
template <typename Key, typename T>
using StreamFamily = Family<StreamProvider<T>, Key>;
template <typename Key, typename T>
using FutureFamily = Family<FutureProvider<T>, Key>;
template <typename Key, typename N>
using NotifierFamily = Family<NotifierProvider<N>, Key>;

}  // namespace prov
