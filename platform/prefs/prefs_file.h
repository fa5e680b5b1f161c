#pragma once

// The preference file on disk: one JSON object, key -> string or integer. These
// functions block; the stores call them on a worker thread.
//
// Replacing the file: the whole new text goes to "<file>.part", is flushed to the
// disk and is then renamed over the file, so a reader (or a crash) sees either the
// old file or the new one, never a mix. Writers of the same file, in this process
// or another, take turns through "<file>.lock".

#include "platform/prefs/preference_store.h"

#include <functional>
#include <optional>

namespace prefs {

// key -> new value, or std::nullopt to remove the key.
using Changes = QMap<QString, std::optional<boost::json::value>>;

struct LoadedFile {
    Values values;
    // Where a file that could not be read or parsed was kept; it opens as empty.
    std::optional<QString> brokenCopy;
};

// Makes the file's folder when it is missing; throws PrefsError when it cannot.
void makeFolderFor(const QString& path);

// Reads the file; a missing file is empty. A file that cannot be read or parsed
// is moved aside to "<file>.broken" (".broken.2" and on when that is taken, so an
// earlier copy is never replaced) and reads as empty. Throws PrefsError when it
// cannot be moved aside: writing over it would destroy it.
LoadedFile loadPrefsFile(const QString& path);

// Applies the changes to what the file holds now and replaces the file. A file
// that has become broken is first moved aside as loadPrefsFile does, and the
// changes then go over `whenBroken` (the writer's own view of the values) rather
// than over nothing. Throws PrefsError on any failure; the file is then not replaced.
// beforeRename is a fault seam for tests: it runs once the ".part" file is
// complete, and returning false abandons the write at that point, as a crash would.
void applyToPrefsFile(const QString& path, const Changes& changes, const Values& whenBroken = {},
                      const std::function<bool()>& beforeRename = {});

}  // namespace prefs
