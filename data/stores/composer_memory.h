#pragma once

// What makes the composer panels familiar across restarts: how often each emoji
// was picked (plain and custom alike), the custom emoji behind those picks, recent
// reactions, skin tones, keyboard heights and the last panel tab. One JSON text
// under the preference key "composer", written whole on every change.

#include "data/stores/kept_value.h"
#include "data/stores/save_line.h"
#include "data/text/custom_emoji.h"
#include "platform/providers/provider.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

enum class ComposerTab { emoji, gif, stickers };

// One entry of the ranked recent list: a plain emoji text or a custom emoji.
using RecentEmoji = std::variant<QString, CustomEmoji>;

class ComposerMemory {
public:
    static constexpr int maxRecent = 48;
    static constexpr int maxReactions = 20;

    QMap<QString, CustomEmoji> customRecent;  // use key "custom:pack/id" -> the emoji
    QStringList recentReactions;              // last used first
    QMap<QString, qint64> emojiUse;           // use key -> count
    QMap<QString, QString> skinTones;         // base emoji -> toned variant
    ComposerTab tab = ComposerTab::emoji;
    std::optional<double> keyboardHeight;
    std::optional<double> keyboardHeightLandscape;

    // Never fails; a memory never filled gets the 34 default emoji.
    [[nodiscard]] static ComposerMemory decode(const std::optional<QString>& text);
    QString encode() const;

    // The 48 keys used most, as emoji; a custom key without its emoji is skipped.
    QList<RecentEmoji> recentAll() const;

    ComposerMemory usedEmoji(const QString& useKey) const;
    ComposerMemory usedCustomEmoji(const CustomEmoji& emoji) const;
    ComposerMemory usedReaction(const QString& reaction) const;
    ComposerMemory withSkinTone(const QString& base, const QString& toned) const;
    ComposerMemory withKeyboardHeight(bool landscape, double height) const;

    // Compared by value; custom emoji by every field, not their identity alone.
    bool operator==(const ComposerMemory& other) const;

private:
    QStringList ranked() const;
};

namespace composer_memory {
QString customRecentKey(const CustomEmoji& emoji);
QString tabName(ComposerTab tab);
}  // namespace composer_memory

class ComposerStore {
public:
    virtual ~ComposerStore() = default;
    virtual const ComposerMemory& initial() const = 0;
    virtual QCoro::Task<void> save(ComposerMemory memory) = 0;
};

class MemoryComposerStore final : public ComposerStore {
public:
    explicit MemoryComposerStore(ComposerMemory initial = ComposerMemory::decode(std::nullopt))
        : initial_(std::move(initial)) {}
    const ComposerMemory& initial() const override { return initial_; }
    QCoro::Task<void> save(ComposerMemory memory) override;

private:
    ComposerMemory initial_;
};

class SharedPrefsComposerStore final : public ComposerStore {
public:
    static inline const QString key = QStringLiteral("composer");

    SharedPrefsComposerStore(std::shared_ptr<prefs::PreferenceStore> prefs, ComposerMemory initial)
        : prefs_(std::move(prefs)), initial_(std::move(initial)) {}

    // The memory twin holding the default on any failure.
    static QCoro::Task<std::shared_ptr<ComposerStore>>
    open(kept_value::PreferenceSource source = kept_value::filePreferences());

    const ComposerMemory& initial() const override { return initial_; }
    QCoro::Task<void> save(ComposerMemory memory) override;

private:
    std::shared_ptr<prefs::PreferenceStore> prefs_;
    ComposerMemory initial_;
};

// Publishes the memory; every change is the state at once and is saved without waiting.
class ComposerMemoryController final : public prov::Notifier<ComposerMemory> {
public:
    explicit ComposerMemoryController(std::shared_ptr<ComposerStore> store);

    void useEmoji(const QString& baseEmoji);
    void useCustomEmoji(const CustomEmoji& emoji);
    void useReaction(const QString& reaction);
    void setSkinTone(const QString& base, const QString& toned);
    void setTab(ComposerTab tab);
    void setKeyboardHeight(bool landscape, double height);

private:
    void apply(ComposerMemory next);

    std::shared_ptr<ComposerStore> store_;
    SaveLine<ComposerMemory> saves_{QStringLiteral("composer memory:")};
};

namespace composer_memory {
extern const prov::Provider<std::shared_ptr<ComposerStore>> composerStoreProvider;
extern const prov::NotifierProvider<ComposerMemoryController> composerMemoryProvider;
}  // namespace composer_memory
