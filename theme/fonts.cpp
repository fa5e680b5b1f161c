#include "theme/fonts.h"

#include "theme/theme_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace fonts {

QString programFontsFolder() {
    return QCoreApplication::applicationDirPath() + u"/data/fonts"_s;
}

QStringList loadAppFonts(const QString& folder) {
    QStringList families;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({u"*.ttf"_s, u"*.otf"_s}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        if (id < 0) continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family)) families.append(family);
    }
    // The styles name an emoji family of their own; here it is the bundled colour emoji font.
    if (families.contains(u"Noto Color Emoji"_s))
        QFont::insertSubstitution(theme::kEmojiFamily.toString(), u"Noto Color Emoji"_s);
    return families;
}

}  // namespace fonts
