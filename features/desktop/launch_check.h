#pragma once

// The verdict on a received file before it is opened on the computer, by its extension:
// open at once, let the user choose the program, or ask first (a program or script, a kind
// that can reveal the user's IP address to whoever made the file, a kind not known here).

#include <QSet>
#include <QString>

// open and openWith first; every later value asks first.
enum class LaunchCheck { open, openWith, warnExecutable, warnIpReveal, warnOther };

namespace launch_check {

// The text after the last dot of the last path component, in lower case; "" without one.
QString fileExtension(const QString& name);

bool isExecutable(const QString& extension);
bool revealsIp(const QString& extension);
// Images, video, audio, documents, archives, theme files and other harmless kinds.
bool isKnown(const QString& extension);

// `allowed` holds the lower-case extensions the user chose to open without asking; it does
// not silence the IP question, only the warning setting does.
LaunchCheck launchCheck(const QString& name, bool trusted, bool warnIpReveal, const QSet<QString>& allowed);

inline bool asksFirst(LaunchCheck check) {
    return check != LaunchCheck::open && check != LaunchCheck::openWith;
}

}  // namespace launch_check
