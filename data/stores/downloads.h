#pragma once

// Received files are opened from a folder of the app's own inside the user's Downloads
// folder: a copy is kept there under a free name (or an identical file already there is
// reused) and marked as coming from the internet.

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace downloads {

inline constexpr QStringView kSubfolder = u"Nolm by Ravlen";
// The text of the mark, as the Internet zone's identifier.
inline constexpr char kInternetMark[] = "[ZoneTransfer]\r\nZoneId=3\r\n";
inline constexpr qint64 kWholeCompareLimit = 8 * 1024 * 1024;
inline constexpr qint64 kCompareChunk = 64 * 1024;

// The Downloads folder joined with the subfolder; none when the system names no Downloads
// folder. Not created here.
std::optional<QString> downloadsFolder();

// A name from another user made safe to keep: only its last path component, no control,
// direction-override or reserved characters, no leading dots or spaces, at most 200 UTF-8
// bytes with its extension kept, never empty ("file").
QString cleanName(const QString& name);

// The n-th candidate for a kept name: the name itself for 0, else "report (n).pdf" (a dot
// at the start of the name does not begin an extension).
QString candidateName(const QString& name, int n);

// Whether `path` names an entry directly inside `folder`, after cleaning ".." away and with
// symbolic links of the folder resolved; absolute names elsewhere and "../" escapes are not.
bool insideFolder(const QString& folder, const QString& path);

// Same length and same bytes; files over 8 MiB compare only their first and last 64 KiB.
// Throws ChatException when a file cannot be read.
bool same(const QString& a, const QString& b);

// Writes the internet mark on the file; never fails.
void markFromInternet(const QString& path);

// Keeps a copy of `source` in `folder` under the cleaned `name` (the source's own name when
// empty) and answers its path: a new copy (marked, never executable), or an identical
// file already there. Throws ChatException when the folder, a comparison or the copy fails.
QString keepIn(const QString& folder, const QString& source, const QString& name = {});

// keepIn on a worker thread: comparing and copying large files stays off the UI thread.
QCoro::Task<QString> keepInLater(QString folder, QString source, QString name = {});

// Writes a copy of `source` at `target`, a place the user chose (replacing what is there),
// marked and never executable like a kept copy. Throws ChatException when it fails.
void saveCopy(const QString& source, const QString& target);
// saveCopy on a worker thread.
QCoro::Task<void> saveCopyLater(QString source, QString target);

}  // namespace downloads
