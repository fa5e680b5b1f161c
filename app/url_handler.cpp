/*
 * Registers the program as the handler of its URL scheme. install writes a desktop entry under the
 * data home, then sets the scheme's default in mimeapps.list under the config home. Each file is
 * written only when its text differs, and a failure with the entry stops before mimeapps.list is
 * touched.
 */
#include "app/url_handler.h"

#include "platform/desktop/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace url_handler {
namespace {

// Identical text returns true without writing, and a file that cannot be read counts as different.
// QSaveFile writes beside the target, and commit renames it into place.
bool writeIfChanged(const QString& path, const QString& text) {
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && QString::fromUtf8(current.readAll()) == text) return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    return file.commit();
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

std::optional<QString> execValue(const QString& programPath) {
    return desktop_entry::execValue(programPath, u"%u"_s);
}

std::optional<QString> desktopEntry(const QString& programPath) {
    const auto exec = execValue(programPath);
    if (!exec) return std::nullopt;
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Nolm by Ravlen\n"
           "Exec=%1\n"
           "NoDisplay=true\n"
           "Terminal=false\n"
           "MimeType=%2;\n"_s.arg(*exec, mimeType);
}

// A trailing newline is dropped first and added back at the end. With several headers of the
// group, the last one is used. An existing line for the scheme is replaced in place; otherwise the
// line goes right after the header; with no group, a blank line and the group are appended.
QString withDefaultHandler(const QString& mimeapps) {
    const QString group = u"[Default Applications]"_s;
    const QString line = u"%1=%2"_s.arg(mimeType, entryName);
    QStringList lines = mimeapps.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    int groupAt = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == group) groupAt = i;
    if (groupAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
        lines << group << line;
        return lines.join(u'\n') + u'\n';
    }
    int end = groupAt + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith(u'[')) ++end;
    for (int i = groupAt + 1; i < end; ++i) {
        if (lines[i].section(u'=', 0, 0).trimmed() == mimeType) {
            lines[i] = line;
            return lines.join(u'\n') + u'\n';
        }
    }
    lines.insert(groupAt + 1, line);
    return lines.join(u'\n') + u'\n';
}

// Any empty path gives false before anything is written.
bool install(const QString& programPath, const QString& dataHome, const QString& configHome) {
    if (programPath.isEmpty() || dataHome.isEmpty() || configHome.isEmpty()) return false;
    const QString entryPath = QDir(dataHome).filePath(u"applications/"_s + entryName);
    const auto entry = desktopEntry(programPath);
    if (!entry || !writeIfChanged(entryPath, *entry)) return false;
    const QString mimeapps = QDir(configHome).filePath(u"mimeapps.list"_s);
    return writeIfChanged(mimeapps, withDefaultHandler(readText(mimeapps)));
}

bool installForUser(const QString& programPath) {
    return install(programPath, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

}  // namespace url_handler
