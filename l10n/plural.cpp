/*
 * Chooses plural forms and select cases and substitutes named arguments into message text. Plural
 * choice maps the locale name to a UI language and passes it to plural_text.
 */
#include "l10n/plural.h"

namespace l10n {

namespace {

UiLanguage languageOf(QStringView localeName) {
    // Only the exact name "ru" counts as Russian; "ru-RU" gets the English rules.
    return localeName == u"ru" ? UiLanguage::russian : UiLanguage::english;
}

}  // namespace

PluralCategory pluralCategory(QStringView localeName, qint64 count) {
    return plural_text::formOf(languageOf(localeName), count);
}

QString plural(QStringView localeName, qint64 count, const PluralForms& forms) {
    return plural_text::pick(languageOf(localeName), count, forms);
}

QString select(const QString& value, const QList<std::pair<QString, QString>>& cases) {
    const auto find = [&cases](QStringView key) -> const QString* {
        for (const auto& [k, text] : cases)
            if (k == key) return &text;
        return nullptr;
    };
    if (const auto* text = find(value)) return *text;
    // Example: value "status.active" with no exact case tries "active", then "other". When keys
    // repeat, the first case wins.
    const qsizetype dot = value.lastIndexOf(u'.');
    if (dot >= 0)
        if (const auto* text = find(QStringView(value).mid(dot + 1))) return *text;
    if (const auto* text = find(u"other")) return *text;
    return {};
}

QString fill(const QString& text, const QList<Arg>& args) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'{') {
            const qsizetype close = text.indexOf(u'}', i + 1);
            // A { with no later } or with an unknown name is copied as a plain character, and
            // scanning goes on after it.
            if (close > i) {
                const QStringView name = QStringView(text).mid(i + 1, close - i - 1);
                const Arg* found = nullptr;
                for (const auto& a : args)
                    if (a.name == name) found = &a;
                if (found) {
                    out += found->value;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace l10n
