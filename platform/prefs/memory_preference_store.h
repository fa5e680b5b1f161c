#pragma once

#include "platform/prefs/preference_store.h"

namespace prefs {

// The in-memory twin: keeps what is written for the life of the object; every
// operation completes at once and never fails; reload keeps the values.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    explicit MemoryPreferenceStore(Values initial = {}) : values_(std::move(initial)) {}

    std::optional<QString> getString(const QString& key) const override { return stringIn(values_, key); }
    std::optional<qint64> getInt(const QString& key) const override { return intIn(values_, key); }
    QStringList keys() const override { return values_.keys(); }

    QCoro::Task<void> setString(QString key, QString value) override;
    QCoro::Task<void> setInt(QString key, qint64 value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> reload() override;

private:
    Values values_;
};

}  // namespace prefs
