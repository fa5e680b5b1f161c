/*
 * Parses HTML fragments into a Node tree in a single forward pass by Reader. read scans for "<".
 * readMarkup handles comments, declarations, start tags and end tags, and flushText turns the text
 * between markup into decoded text nodes under the element on top of stack_. stack_ holds raw
 * pointers to open elements above the local root_, and the nodes stay alive through the shared
 * pointers in their parents. Reader refers to the caller's string, so it must not outlive it.
 */
#include "data/text/html_fragment.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace html_fragment {

// Compares names exactly; stored names are lower case, so a mixed-case argument finds nothing.
bool Node::hasAttribute(const QString& attribute) const {
    for (const auto& a : attributes)
        if (a.first == attribute) return true;
    return false;
}

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements that take no content, so they are never pushed as open.
const QSet<QString>& voidElements() {
    static const QSet<QString> names{u"area"_s,  u"base"_s, u"br"_s,   u"col"_s,    u"embed"_s, u"hr"_s, u"img"_s,
                                     u"input"_s, u"link"_s, u"meta"_s, u"source"_s, u"track"_s, u"wbr"_s};
    return names;
}

bool isRawText(const QString& name) {
    return name == u"script" || name == u"style";
}

class Reader {
public:
    // root_ sits at depth 0 and is never popped, because close stops at depth 1.
    explicit Reader(const QString& html) : s_(html) { stack_.append(&root_); }

    QList<std::shared_ptr<Node>> read() {
        const int n = int(s_.size());
        while (i_ < n) {
            // A "<" that readMarkup refuses stays in the pending text, since textStart_ is not
            // moved.
            if (s_.at(i_) != u'<' || !readMarkup()) {
                ++i_;
                continue;
            }
            // readMarkup moved i_ past the markup.
            textStart_ = i_;
        }
        // Text after the last markup goes to whatever element is still open; unclosed elements
        // simply stay in the tree.
        flushText(n);
        return root_.children;
    }

private:
    // Reads the markup at i_ ("<..."); false when it is a plain "<" of text.
    bool readMarkup() {
        const int n = int(s_.size());
        // An unterminated comment swallows the rest of the input.
        if (QStringView(s_).mid(i_, 4) == u"<!--") {
            flushText(i_);
            const auto end = s_.indexOf(u"-->"_s, i_ + 4);
            i_ = end < 0 ? n : int(end) + 3;
            return true;
        }
        // Declarations such as "<!DOCTYPE ...>" or "<?xml ...?>" are skipped to the next ">".
        if (i_ + 1 < n && (s_.at(i_ + 1) == u'!' || s_.at(i_ + 1) == u'?')) {
            flushText(i_);
            const auto end = s_.indexOf(u'>', i_);
            i_ = end < 0 ? n : int(end) + 1;
            return true;
        }
        const bool closing = i_ + 1 < n && s_.at(i_ + 1) == u'/';
        int k = i_ + (closing ? 2 : 1);
        // A "<" not followed by a letter (after an optional "/") is text, as in "a < b" or "<3".
        if (k >= n || !isAsciiLetter(s_.at(k))) return false;
        flushText(i_);
        const int nameStart = k;
        while (k < n && !isHtmlSpace(s_.at(k)) && s_.at(k) != u'/' && s_.at(k) != u'>') ++k;
        const QString name = s_.mid(nameStart, k - nameStart).toLower();
        // Moves k past ">" and sets selfClosed_, which the push decision below reads.
        auto attributes = readAttributes(k);
        i_ = k;
        if (closing) {
            // An end tag whose name no open element has closes nothing.
            close(name);
            return true;
        }
        auto element = std::make_shared<Node>();
        element->type = Node::Type::element;
        element->name = name;
        element->attributes = std::move(attributes);
        stack_.last()->children.append(element);
        if (isRawText(name)) {
            // The raw body runs to the next "</" plus the name in any case, or to the end of
            // input; that end tag is then read on the next pass and closes nothing, because
            // raw-text elements are never pushed.
            const auto end = s_.indexOf(u"</"_s + name, i_, Qt::CaseInsensitive);
            const int stop = end < 0 ? n : int(end);
            if (stop > i_) addTextTo(element.get(), s_.mid(i_, stop - i_), false);
            i_ = stop;
            return true;
        }
        // Void and "/>" tags get no children, so later content stays with their parent.
        if (!voidElements().contains(name) && !selfClosed_) stack_.append(element.get());
        return true;
    }

    // Reads attributes from k up to and past the closing ">".
    QList<std::pair<QString, QString>> readAttributes(int& k) {
        const int n = int(s_.size());
        QList<std::pair<QString, QString>> out;
        // Reset for each tag so an earlier tag's "/>" never carries over.
        selfClosed_ = false;
        while (k < n) {
            const QChar c = s_.at(k);
            if (c == u'>') {
                ++k;
                return out;
            }
            if (isHtmlSpace(c)) {
                ++k;
                continue;
            }
            if (c == u'/') {
                // Only a "/" directly before ">" marks self-closing; a stray "/" elsewhere is
                // skipped.
                selfClosed_ = k + 1 < n && s_.at(k + 1) == u'>';
                ++k;
                continue;
            }
            const int nameStart = k;
            while (k < n && !isHtmlSpace(s_.at(k)) && s_.at(k) != u'=' && s_.at(k) != u'>' && s_.at(k) != u'/') ++k;
            const QString name = s_.mid(nameStart, k - nameStart).toLower();
            while (k < n && isHtmlSpace(s_.at(k))) ++k;
            QString value;
            if (k < n && s_.at(k) == u'=') {
                ++k;
                while (k < n && isHtmlSpace(s_.at(k))) ++k;
                // A quote with no closing match takes the rest of the input as the value.
                if (k < n && (s_.at(k) == u'"' || s_.at(k) == u'\'')) {
                    const QChar quote = s_.at(k);
                    const auto end = s_.indexOf(quote, k + 1);
                    const int stop = end < 0 ? n : int(end);
                    value = s_.mid(k + 1, stop - k - 1);
                    k = end < 0 ? n : stop + 1;
                } else {
                    const int valueStart = k;
                    while (k < n && !isHtmlSpace(s_.at(k)) && s_.at(k) != u'>') ++k;
                    value = s_.mid(valueStart, k - valueStart);
                }
            }
            // A bare attribute like "disabled" gets an empty value; values are entity-decoded and
            // names are not; repeated names are all kept in order.
            out.append({name, decodeEntities(value)});
        }
        // Input that ends inside a tag returns the attributes read so far.
        return out;
    }

    void close(const QString& name) {
        // Searches from the innermost open element outward and drops it along with everything
        // above it, so in "<b><i>x</b>" the "</b>" closes both.
        for (int d = int(stack_.size()) - 1; d >= 1; --d) {
            if (stack_.at(d)->name != name) continue;
            stack_.resize(d);
            return;
        }
    }

    // The text since the last markup belongs to the element open before this markup.
    void flushText(int upTo) {
        // Called before each markup; when upTo equals textStart_ nothing is added.
        if (upTo > textStart_) addTextTo(stack_.last(), s_.mid(textStart_, upTo - textStart_), true);
        textStart_ = upTo;
    }

    static void addTextTo(Node* parent, const QString& raw, bool decode) {
        if (raw.isEmpty()) return;
        auto node = std::make_shared<Node>();
        node->text = decode ? decodeEntities(raw) : raw;
        parent->children.append(node);
    }

    const QString& s_;
    int i_ = 0;
    int textStart_ = 0;
    bool selfClosed_ = false;
    Node root_;
    QList<Node*> stack_;
};

}  // namespace

QList<std::shared_ptr<Node>> parse(const QString& html) {
    return Reader(html).read();
}

QString decodeEntities(const QString& text) {
    // Text without "&" is returned unchanged.
    if (!text.contains(u'&')) return text;
    static const QList<std::pair<QString, QString>> named{{u"amp"_s, u"&"_s},  {u"lt"_s, u"<"_s},
                                                          {u"gt"_s, u">"_s},   {u"quot"_s, u"\""_s},
                                                          {u"apos"_s, u"'"_s}, {u"nbsp"_s, QString(QChar(0xA0))}};
    QString out;
    out.reserve(text.size());
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const int semi = c == u'&' ? int(text.indexOf(u';', i + 1)) : -1;
        // A "&" with no ";" or with one more than 10 characters away is kept literally.
        if (semi < 0 || semi - i > 10) {
            out.append(c);
            continue;
        }
        const QString ref = text.mid(i + 1, semi - i - 1);
        QString decoded;
        if (ref.startsWith(u'#')) {
            bool ok = false;
            const bool hex = ref.size() > 1 && (ref.at(1) == u'x' || ref.at(1) == u'X');
            // "&#65;" and "&#x41;" both give 65, that is "A".
            const uint code = hex ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
            if (ok) {
                // Zero, values past U+10FFFF and surrogate codes become U+FFFD.
                const char32_t cp = (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                                        ? char32_t(QChar::ReplacementCharacter)
                                        : char32_t(code);
                decoded = QString::fromUcs4(&cp, 1);
            }
        } else {
            for (const auto& [name, value] : named)
                if (ref == name) decoded = value;
        }
        // Unknown names such as "&copy;" and unparsable numbers keep the "&", and copying goes on
        // after it.
        if (decoded.isEmpty()) {
            out.append(c);
            continue;
        }
        out.append(decoded);
        // Jumps to the ";" so the loop resumes after the reference.
        i = semi;
    }
    return out;
}

}  // namespace html_fragment
