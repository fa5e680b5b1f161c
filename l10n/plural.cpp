#include "l10n/plural.h"

#include "data/strings/plural_text.h"

namespace l10n {

PluralCategory pluralCategory(QStringView localeName, qint64 count) {
    const UiLanguage language = localeName == u"ru" ? UiLanguage::russian : UiLanguage::english;
    switch (plural_text::formOf(language, count)) {
    case plural_text::PluralForm::one: return PluralCategory::one;
    case plural_text::PluralForm::few: return PluralCategory::few;
    case plural_text::PluralForm::many: return PluralCategory::many;
    case plural_text::PluralForm::other: break;
    }
    return PluralCategory::other;
}

QString plural(QStringView localeName, qint64 count, const PluralForms& forms) {
    const QString* chosen = &forms.other;
    switch (pluralCategory(localeName, count)) {
    case PluralCategory::one: chosen = &forms.one; break;
    case PluralCategory::few: chosen = &forms.few; break;
    case PluralCategory::many: chosen = &forms.many; break;
    case PluralCategory::other: break;
    }
    return chosen->isEmpty() ? forms.other : *chosen;
}

QString select(const QString& value, const QList<std::pair<QString, QString>>& cases) {
    const auto find = [&cases](QStringView key) -> const QString* {
        for (const auto& [k, text] : cases)
            if (k == key) return &text;
        return nullptr;
    };
    if (const auto* text = find(value)) return *text;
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
