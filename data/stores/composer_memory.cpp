/*
 * Keeps the composer's memory as an immutable value and reads and writes it as one JSON text. The
 * memory holds emoji use counts, custom emoji details, skin tones, the last tab, keyboard heights
 * and recent reactions. decode rebuilds it when the store opens and seeds the use counts from a
 * built-in table on first run. Each used* or with* method returns a changed copy, and the
 * controller makes that copy its state and hands it to the store's save. Custom emoji are ranked
 * with plain ones under keys made by customRecentKey, and their details live in customRecent under
 * the same keys.
 */
#include "data/stores/composer_memory.h"

#include "platform/json/json.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace bj = boost::json;

namespace composer_memory {

QString customRecentKey(const CustomEmoji& emoji) {
    // The "custom:" prefix is how recentAll tells these keys from plain emoji; pack p and id 7
    // give "custom:p/7".
    return u"custom:"_s + emoji.pack + u'/' + emoji.id;
}

QString tabName(ComposerTab tab) {
    switch (tab) {
    case ComposerTab::emoji: return u"emoji"_s;
    case ComposerTab::gif: return u"gif"_s;
    case ComposerTab::stickers: return u"stickers"_s;
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

}  // namespace composer_memory

namespace {

const char32_t defaultEmoji[] = {
    0x1F602, 0x1F618, 0x2764,  0x1F60D, 0x1F60A, 0x1F601, 0x1F44D, 0x263A,  0x1F614, 0x1F604, 0x1F62D, 0x1F48B,
    0x1F612, 0x1F633, 0x1F61C, 0x1F648, 0x1F609, 0x1F603, 0x1F622, 0x1F61D, 0x1F631, 0x1F621, 0x1F60F, 0x1F61E,
    0x1F605, 0x1F61A, 0x1F64A, 0x1F60C, 0x1F600, 0x1F60B, 0x1F606, 0x1F44C, 0x1F610, 0x1F615,
};

bool sameEmoji(const CustomEmoji& a, const CustomEmoji& b) {
    // Compares each field that customJson writes, so two records equal here write the same JSON.
    return a.mxc == b.mxc && a.still == b.still && a.alt == b.alt && a.telegramId == b.telegramId && a.pack == b.pack &&
           a.id == b.id && a.repaint == b.repaint;
}

std::optional<CustomEmoji> customOf(const bj::value& v) {
    if (!v.is_object()) return std::nullopt;
    const auto& o = v.get_object();
    auto mxc = custom_emoji::mxcAddressOf(json::stringOf(o, "mxc"));
    auto alt = json::stringOf(o, "alt");
    // An entry without a valid mxc address and a non-empty alt is dropped; the other fields have
    // defaults.
    if (!mxc || !alt || alt->isEmpty()) return std::nullopt;
    CustomEmoji emoji;
    emoji.mxc = *mxc;
    // A missing or unreadable still address falls back to the mxc address.
    emoji.still = custom_emoji::mxcAddressOf(json::stringOf(o, "still")).value_or(*mxc);
    emoji.alt = *alt;
    emoji.telegramId = custom_emoji::telegramEmojiIdOf(json::stringOf(o, "tg"));
    emoji.pack = json::stringOf(o, "pack").value_or(QString());
    emoji.id = json::stringOf(o, "id").value_or(QString());
    emoji.repaint = json::isTrue(o, "repaint");
    return emoji;
}

bj::object customJson(const CustomEmoji& e) {
    bj::object o;
    o["mxc"] = json::toValue(e.mxc);
    o["still"] = json::toValue(e.still);
    o["alt"] = json::toValue(e.alt);
    // tg and repaint are written only when set, because customOf reads their absence as none and
    // false.
    if (e.telegramId) o["tg"] = json::toValue(*e.telegramId);
    o["pack"] = json::toValue(e.pack);
    o["id"] = json::toValue(e.id);
    if (e.repaint) o["repaint"] = true;
    return o;
}

}  // namespace

ComposerMemory ComposerMemory::decode(const std::optional<QString>& text) {
    bj::object o;
    // Unparsable or missing text leaves o empty, so every field below takes its default.
    if (text)
        if (auto parsed = json::parseObject(*text)) o = std::move(*parsed);
    ComposerMemory m;
    if (const auto* use = o.if_contains("use"); use && use->is_object()) {
        for (const auto& item : use->get_object()) {
            const auto& count = item.value();
            // Only integer counts are kept; any other value drops that emoji.
            if (count.is_int64()) m.emojiUse.insert(json::toQString(item.key()), count.as_int64());
        }
    }
    const auto* filled = o.if_contains("filledDefault");
    // Counts are seeded only when no use was stored and filledDefault is not true. Since encode
    // always writes filledDefault, this happens only before the first save or after unreadable
    // text.
    if (m.emojiUse.isEmpty() && !(filled && filled->is_bool() && filled->get_bool())) {
        qint64 count = std::size(defaultEmoji);
        // The table has 34 entries: the first gets 34 and the last gets 1, so ranked() lists them
        // in table order.
        for (char32_t point : defaultEmoji) m.emojiUse.insert(QString::fromUcs4(&point, 1), count--);
    }
    if (const auto* tones = o.if_contains("tones"); tones && tones->is_object())
        for (const auto& item : tones->get_object())
            if (item.value().is_string())
                m.skinTones.insert(json::toQString(item.key()), json::toQString(item.value().get_string()));
    const auto tab = json::stringOf(o, "tab");
    // Any other or missing tab leaves the default.
    if (tab == u"gif"_s) m.tab = ComposerTab::gif;
    else if (tab == u"stickers"_s) m.tab = ComposerTab::stickers;
    m.keyboardHeight = json::numberOf(o, "kbd");
    m.keyboardHeightLandscape = json::numberOf(o, "kbdLand");
    if (const auto* reactions = o.if_contains("reactions"); reactions && reactions->is_array())
        for (const auto& r : reactions->get_array())
            if (r.is_string()) m.recentReactions.append(json::toQString(r.get_string()));
    if (const auto* custom = o.if_contains("custom"); custom && custom->is_object()) {
        for (const auto& item : custom->get_object()) {
            const QString key = json::toQString(item.key());
            // A custom entry is kept only when its key has a use count, the same rule that
            // usedEmoji keeps by pruning.
            if (!m.emojiUse.contains(key)) continue;
            if (auto emoji = customOf(item.value())) m.customRecent.insert(key, *emoji);
        }
    }
    return m;
}

QString ComposerMemory::encode() const {
    bj::object o;
    bj::object use;
    for (auto it = emojiUse.cbegin(); it != emojiUse.cend(); ++it) use[json::fromQString(it.key())] = it.value();
    o["use"] = std::move(use);
    // Marks that the seed table has been applied, so a later decode does not seed again.
    o["filledDefault"] = true;
    bj::object tones;
    for (auto it = skinTones.cbegin(); it != skinTones.cend(); ++it)
        tones[json::fromQString(it.key())] = json::toValue(it.value());
    o["tones"] = std::move(tones);
    o["tab"] = json::toValue(composer_memory::tabName(tab));
    if (keyboardHeight) o["kbd"] = *keyboardHeight;
    if (keyboardHeightLandscape) o["kbdLand"] = *keyboardHeightLandscape;
    bj::array reactions;
    for (const auto& r : recentReactions) reactions.push_back(json::toValue(r));
    o["reactions"] = std::move(reactions);
    // custom is left out when empty, and decode treats a missing custom the same way.
    if (!customRecent.isEmpty()) {
        bj::object custom;
        for (auto it = customRecent.cbegin(); it != customRecent.cend(); ++it)
            custom[json::fromQString(it.key())] = customJson(it.value());
        o["custom"] = std::move(custom);
    }
    return json::writeString(o);
}

// Highest count first; equal counts in key order, so the ranking is the same every time.
QStringList ComposerMemory::ranked() const {
    QStringList keys = emojiUse.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [this](const QString& a, const QString& b) { return emojiUse.value(a) > emojiUse.value(b); });
    // The result has at most maxRecent keys; recentAll and usedEmoji both work from this cut list.
    if (keys.size() > maxRecent) keys.resize(maxRecent);
    return keys;
}

QList<RecentEmoji> ComposerMemory::recentAll() const {
    QList<RecentEmoji> out;
    for (const auto& key : ranked()) {
        // A custom key with no details in customRecent is skipped, so the list can be shorter than
        // the ranking.
        if (key.startsWith(u"custom:"_s)) {
            auto found = customRecent.constFind(key);
            if (found != customRecent.cend()) out.append(*found);
        } else {
            out.append(key);
        }
    }
    return out;
}

ComposerMemory ComposerMemory::usedEmoji(const QString& useKey) const {
    auto next = *this;
    const qint64 count = emojiUse.value(useKey, 0);
    // A new key arriving when the table is full first evicts the last ranked key. One key goes out
    // and the new one comes in with count 1.
    if (count == 0 && next.emojiUse.size() >= maxRecent) {
        const auto order = ranked();
        next.emojiUse.remove(order.back());
    }
    next.emojiUse.insert(useKey, count + 1);
    // Drops the details of any custom emoji whose count was just evicted, keeping customRecent's
    // keys inside emojiUse.
    next.customRecent.removeIf([&](const auto& entry) { return !next.emojiUse.contains(entry.key()); });
    return next;
}

ComposerMemory ComposerMemory::usedCustomEmoji(const CustomEmoji& emoji) const {
    const QString key = composer_memory::customRecentKey(emoji);
    auto next = *this;
    // The details go in before usedEmoji, so its pruning finds the key already counted and keeps
    // them; a repeat use replaces them with the latest details.
    next.customRecent.insert(key, emoji);
    return next.usedEmoji(key);
}

ComposerMemory ComposerMemory::usedReaction(const QString& reaction) const {
    auto next = *this;
    // Moves the reaction to the front without duplicates: [b,a,c] after using a becomes [a,b,c],
    // then is cut to maxReactions.
    next.recentReactions.removeAll(reaction);
    next.recentReactions.prepend(reaction);
    if (next.recentReactions.size() > maxReactions) next.recentReactions.resize(maxReactions);
    return next;
}

ComposerMemory ComposerMemory::withSkinTone(const QString& base, const QString& toned) const {
    auto next = *this;
    next.skinTones.insert(base, toned);
    return next;
}

ComposerMemory ComposerMemory::withKeyboardHeight(bool landscape, double height) const {
    auto next = *this;
    (landscape ? next.keyboardHeightLandscape : next.keyboardHeight) = height;
    return next;
}

bool ComposerMemory::operator==(const ComposerMemory& o) const {
    // Custom emoji are compared field by field with sameEmoji once the sizes match.
    if (recentReactions != o.recentReactions || emojiUse != o.emojiUse || skinTones != o.skinTones || tab != o.tab ||
        keyboardHeight != o.keyboardHeight || keyboardHeightLandscape != o.keyboardHeightLandscape ||
        customRecent.size() != o.customRecent.size())
        return false;
    for (auto it = customRecent.cbegin(); it != customRecent.cend(); ++it) {
        auto other = o.customRecent.constFind(it.key());
        if (other == o.customRecent.cend() || !sameEmoji(*it, *other)) return false;
    }
    return true;
}

QCoro::Task<void> MemoryComposerStore::save(ComposerMemory) {
    co_return;
}

QCoro::Task<std::shared_ptr<ComposerStore>> SharedPrefsComposerStore::open(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        // A null store is turned into an error so it takes the same path as a failure: a warning
        // and the memory store.
        if (!prefs) throw std::runtime_error("no preference store");
        auto initial = ComposerMemory::decode(prefs->getString(key));
        co_return std::make_shared<SharedPrefsComposerStore>(std::move(prefs), std::move(initial));
    } catch (...) {
        qWarning().noquote() << "composer memory: the preference store cannot be used, the memory lives in memory";
    }
    co_return std::make_shared<MemoryComposerStore>();
}

QCoro::Task<void> SharedPrefsComposerStore::save(ComposerMemory memory) {
    co_await prefs_->setString(key, memory.encode());
}

ComposerMemoryController::ComposerMemoryController(std::shared_ptr<ComposerStore> store)
    : prov::Notifier<ComposerMemory>(store->initial()), store_(std::move(store)) {}

namespace {
QCoro::Task<void> saveTo(std::shared_ptr<ComposerStore> store, ComposerMemory memory) {
    co_await store->save(std::move(memory));
}
}  // namespace

void ComposerMemoryController::apply(ComposerMemory next) {
    // Nothing is compared here: setTab and setKeyboardHeight skip unchanged values themselves, and
    // every other call is published and saved even when the result is equal.
    setState(next);
    auto store = store_;
    // The lambda holds its own store pointer, so a running save keeps the store alive.
    saves_.push(std::move(next), [store](ComposerMemory memory) { return saveTo(store, std::move(memory)); });
}

void ComposerMemoryController::useEmoji(const QString& baseEmoji) {
    apply(state().usedEmoji(baseEmoji));
}
void ComposerMemoryController::useCustomEmoji(const CustomEmoji& emoji) {
    apply(state().usedCustomEmoji(emoji));
}
void ComposerMemoryController::useReaction(const QString& reaction) {
    apply(state().usedReaction(reaction));
}
void ComposerMemoryController::setSkinTone(const QString& base, const QString& toned) {
    apply(state().withSkinTone(base, toned));
}

void ComposerMemoryController::setTab(ComposerTab tab) {
    if (tab == state().tab) return;
    auto next = state();
    next.tab = tab;
    apply(std::move(next));
}

void ComposerMemoryController::setKeyboardHeight(bool landscape, double height) {
    // A reference into the current state, compared before apply replaces that state.
    const auto& kept = landscape ? state().keyboardHeightLandscape : state().keyboardHeight;
    if (kept == height) return;
    apply(state().withKeyboardHeight(landscape, height));
}

namespace composer_memory {

const prov::Provider<std::shared_ptr<ComposerStore>> composerStoreProvider{
    "composerStoreProvider",
    [](prov::Ref) -> std::shared_ptr<ComposerStore> { return std::make_shared<MemoryComposerStore>(); }};

const prov::NotifierProvider<ComposerMemoryController> composerMemoryProvider{
    "composerMemoryProvider",
    [](prov::Ref ref) { return std::make_shared<ComposerMemoryController>(ref.watch(composerStoreProvider)); }};

}  // namespace composer_memory
