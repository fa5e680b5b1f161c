/*
 * Keeps the settings record in a preference store as the text from AppSettings::encode, and falls
 * back to a memory-only store when the preference store cannot be opened. readFresh reloads from
 * disk and never throws.
 */
#include "data/stores/settings_store.h"

#include <QDebug>

#include <exception>

namespace {

// Rethrows the stored exception to get its message: a PrefsError's message, a std::exception's
// what() read as UTF-8, or a fixed text for anything else.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const prefs::PrefsError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

}  // namespace

// The record is thrown away, so initial() keeps the value given at construction.
QCoro::Task<void> MemorySettingsStore::save(AppSettings) {
    co_return;
}

// Any exception counts as a failure here, including a null store or a failing decode. In that case
// a warning with the failure text is logged and a default memory store is returned.
QCoro::Task<std::shared_ptr<SettingsStore>> SharedPrefsSettingsStore::open(kept_value::PreferenceSource source) {
    std::exception_ptr failure;
    try {
        auto prefs = co_await source();
        if (!prefs) throw std::runtime_error("no preference store");
        auto initial = AppSettings::decode(prefs->getString(key));
        co_return std::make_shared<SharedPrefsSettingsStore>(std::move(prefs), std::move(initial));
    } catch (...) {
        failure = std::current_exception();
    }
    qWarning().noquote() << "settings: the preference store cannot be used, settings live in memory:"
                         << failureText(failure);
    co_return std::make_shared<MemorySettingsStore>();
}

QCoro::Task<AppSettings> SharedPrefsSettingsStore::readFresh(kept_value::PreferenceSource source) {
    try {
        auto prefs = co_await source();
        // A null store gives defaults, and so does any exception from the source, the reload or
        // the decode.
        if (!prefs) co_return AppSettings{};
        co_await prefs->reload();
        co_return AppSettings::decode(prefs->getString(key));
    } catch (...) {
        co_return AppSettings{};
    }
}

QCoro::Task<void> SharedPrefsSettingsStore::save(AppSettings settings) {
    // Exceptions from setString reach the caller, as SettingsStore::save requires.
    co_await prefs_->setString(key, settings.encode());
}
