#pragma once

// Plural and select choice of the parameterised messages, and filling in their arguments.

#include "data/strings/plural_text.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace l10n {

using PluralCategory = plural_text::PluralForm;

// The CLDR plural category of a whole count under the rules of "en" or "ru".
PluralCategory pluralCategory(QStringView localeName, qint64 count);

// The forms of a counted message; a form left empty falls back to `other`.
using PluralForms = plural_text::Forms;

QString plural(QStringView localeName, qint64 count, const PluralForms& forms);

// The case whose key is the value; else the one whose key is the part after the value's
// last "."; else the case "other" (empty when there is none).
QString select(const QString& value, const QList<std::pair<QString, QString>>& cases);

// One argument of a message: integers in plain decimal digits, texts unchanged.
struct Arg {
    QStringView name;
    QString value;
    Arg(QStringView n, qint64 v) : name(n), value(QString::number(v)) {}
    Arg(QStringView n, const QString& v) : name(n), value(v) {}
};

// Replaces each {name} of the text by its argument in one pass, so an argument that
// itself holds braces is inserted as it is.
QString fill(const QString& text, const QList<Arg>& args);

}  // namespace l10n
