#pragma once

#include "platform/async/promise.h"
#include "platform/prefs/prefs_file.h"
#include "platform/prefs/preference_store.h"

#include <deque>
#include <memory>
#include <vector>

namespace prefs {

// The preference store kept as one JSON file (see prefs_file.h for the file).
//
// Writes go to disk off the UI thread one batch at a time, in call order: the
// changes made while a batch is being written form the next batch, so an older
// value never lands after a newer one, and every caller of a batch learns its
// outcome. A batch applies only this store's changes to what the file holds at
// that moment, so two stores on one file (in one process or two) keep each
// other's keys; each sees the other's values after reload.
//
// Reloads take their turn in the same line as the batches, and this store's
// changes that are not yet on disk are laid over what a reload reads.
//
// Pending writes keep the store alive until they have landed.
class FilePreferenceStore final : public PreferenceStore, public std::enable_shared_from_this<FilePreferenceStore> {
    struct Token {
        explicit Token() = default;
    };

public:
    // Opens the store on the file, making its folder when missing. A file that
    // cannot be read or parsed opens as empty and is kept aside (brokenCopy()).
    // Throws PrefsError when the folder cannot be made or a broken file cannot be
    // kept aside.
    static QCoro::Task<std::shared_ptr<FilePreferenceStore>> open(QString path);

    // The file in the application-support folder that the program keeps its
    // preferences in.
    static QString defaultPath();

    FilePreferenceStore(Token, QString path, LoadedFile loaded);

    QString path() const { return path_; }
    // Where a broken file met at opening or by the last reload was kept.
    std::optional<QString> brokenCopy() const { return brokenCopy_; }

    std::optional<QString> getString(const QString& key) const override { return stringIn(values_, key); }
    std::optional<qint64> getInt(const QString& key) const override { return intIn(values_, key); }
    QStringList keys() const override { return values_.keys(); }

    QCoro::Task<void> setString(QString key, QString value) override;
    QCoro::Task<void> setInt(QString key, qint64 value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> reload() override;

private:
    struct Batch {
        std::vector<async::Promise<bool>> waiters;
    };

    QCoro::Task<void> change(QString key, std::optional<boost::json::value> value);
    QCoro::Task<void> writeBatch(std::shared_ptr<Batch> batch);
    // One disk operation of this store at a time, in the order asked.
    QCoro::Task<void> takeTurn();
    void endTurn();

    QString path_;
    Values values_;
    std::optional<QString> brokenCopy_;
    Changes pending_;                   // changed in memory, not yet handed to a batch
    std::shared_ptr<Batch> nextBatch_;  // the batch that will write pending_
    bool busy_ = false;
    std::deque<async::Promise<bool>> turns_;
};

}  // namespace prefs
