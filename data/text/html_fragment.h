#pragma once

// A small, forgiving reader of HTML fragments as messages carry them: elements
// with attributes, text with character references decoded, comments dropped.
// Unknown end tags are ignored and open elements close at the end.

#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace html_fragment {

struct Node {
    enum class Type { element, text };
    Type type = Type::text;
    QString name;                                   // lower case, elements only
    QList<std::pair<QString, QString>> attributes;  // names in lower case
    QString text;                                   // text nodes only
    QList<std::shared_ptr<Node>> children;

    bool hasAttribute(const QString& attribute) const;
};

// The top-level nodes of the fragment.
[[nodiscard]] QList<std::shared_ptr<Node>> parse(const QString& html);

// Decodes character references: the common named ones and numeric ones.
QString decodeEntities(const QString& text);

}  // namespace html_fragment
