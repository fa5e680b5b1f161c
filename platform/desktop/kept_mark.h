#pragma once

// The mark that a kept file came from the internet: a user extended attribute on file
// systems that keep them, otherwise a line in a side record in the file's folder.
// Marking never fails; a file that can be marked neither way simply stays unmarked.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kept_mark {

// The attribute that holds the mark.
inline constexpr char kAttribute[] = "user.ravlen.zone_identifier";
// The side record's file name inside the marked file's folder.
inline constexpr QStringView kSideRecordName = u".kept-from-internet";

enum class Where { attribute, sideRecord, nowhere };

// Sets the attribute on the file, or where the file system refuses user attributes adds the
// file to the side record of its folder.
Where mark(const QString& path, const QByteArray& text);

// The mark of the file: the attribute's value, else the side record's latest line for it.
std::optional<QByteArray> markOf(const QString& path);

// The two ways on their own (mark tries them in this order).
bool setAttribute(const QString& path, const QByteArray& text);
std::optional<QByteArray> attributeOf(const QString& path);
bool addToSideRecord(const QString& path, const QByteArray& text);
std::optional<QByteArray> sideRecordOf(const QString& path);

}  // namespace kept_mark
