/*
 * Builds, checks, writes and removes the autostart entry file named kEntryName inside a given
 * folder. entryText and isOn both get the Exec value from execValue, so the line that is written
 * and the line that is compared are the same string. isOn reads keys only from the [Desktop Entry]
 * group. writeEntry writes through QSaveFile, so the file appears whole or the old one stays.
 */
#include "platform/desktop/autostart_entry.h"

#include "platform/desktop/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace xdg_autostart {

namespace {

QString entryPath(const QString& folder) {
    return QDir(folder).filePath(kEntryName.toString());
}

}  // namespace

QString autostartFolder() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // For example, XDG_CONFIG_HOME=cfg is relative, so the base falls back to the home directory
    // plus /.config.
    const QString base = !config.isEmpty() && QDir::isAbsolutePath(config) ? config : QDir::homePath() + u"/.config"_s;
    return QDir(base).filePath(u"autostart"_s);
}

std::optional<QString> execValue(const QString& programPath) {
    return desktop_entry::execValue(programPath, u"--autostart"_s);
}

QString entryText(const QString& programPath) {
    const auto exec = execValue(programPath);
    if (!exec) throw AutostartEntryError(u"autostart: the program path cannot be written into an entry"_s);
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Nolm by Ravlen\n"
           "Exec="_s +
           *exec +
           u"\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n"_s;
}

bool isOn(const QString& folder, const QString& programPath) {
    const auto expected = execValue(programPath);
    if (!expected) return false;
    QFile file(entryPath(folder));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Only the first 64 KiB is read, so a longer file is judged by that part alone.
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    bool inEntry = false, execMatches = false, skipped = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // Any later group header ends the entry group, and keys found in other groups are
            // ignored.
            inEntry = line == u"[Desktop Entry]"_s;
            continue;
        }
        if (!inEntry) continue;
        const qsizetype eq = line.indexOf(u'=');
        // This skips lines without '=' and lines whose key would be empty.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        // If the group holds several Exec lines, the last one decides.
        if (key == u"Exec"_s) execMatches = value == *expected;
        else if (key == u"Hidden"_s && value == u"true"_s) skipped = true;
        else if (key == u"X-GNOME-Autostart-enabled"_s && value == u"false"_s) skipped = true;
    }
    // A skip key turns the entry off wherever it appears in the group, before or after Exec.
    return execMatches && !skipped;
}

void writeEntry(const QString& folder, const QString& programPath) {
    const QString text = entryText(programPath);
    if (!QDir().mkpath(folder)) throw AutostartEntryError(u"autostart: cannot create "_s + folder);
    QSaveFile file(entryPath(folder));
    // If the folder already exists, mkpath still succeeds, so only a real failure to create it
    // throws.
    if (!file.open(QIODevice::WriteOnly)) throw AutostartEntryError(u"autostart: "_s + file.errorString());
    file.write(text.toUtf8());
    // commit renames the temporary file into place, and a failed write also makes it fail, which
    // leaves the old entry untouched.
    if (!file.commit()) throw AutostartEntryError(u"autostart: "_s + file.errorString());
}

void removeEntry(const QString& folder) {
    // The result is ignored, so a missing file counts as removed.
    QFile::remove(entryPath(folder));
}

}  // namespace xdg_autostart
