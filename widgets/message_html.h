#pragma once

// Message HTML (the Matrix formatted-body subset), or plain text without usable HTML, read
// into a flat list of styled runs, and runs grouped into plain and quoted blocks. Every
// place that shows, copies or re-edits a message text reads this form. Pure: never fails,
// keeps no state between calls.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace message_html {

// A custom emoji inside text; its run text is one U+FFFC per emoji.
struct InlineEmoji {
    QString mxc;
    QString alt;

    bool operator==(const InlineEmoji&) const = default;
    QString toString() const;  // "InlineEmoji(mxc://a/b, :x:)"
};

struct RunStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool code = false;
    bool quote = false;
    bool bar = false;  // the empty marker run opening each line of a quotation
    bool spoiler = false;
    std::optional<QString> link;  // the URI's text form
    std::optional<InlineEmoji> emoji;

    bool operator==(const RunStyle&) const = default;
    bool isPlain() const { return *this == RunStyle{}; }
    static RunStyle barStyle() {
        RunStyle s;
        s.bar = true;
        return s;
    }
    QString toString() const;  // "RunStyle(bold, link: https://a.org)"
};

struct TextRun {
    QString text;
    RunStyle style;

    bool operator==(const TextRun&) const = default;
    QString toString() const;  // "TextRun(a\nb, RunStyle())" with the line feed written as \n
};

// One paragraph-like block of lines, all quoted or all plain.
struct TextBlock {
    QList<TextRun> runs;
    bool quote = false;

    bool operator==(const TextBlock&) const = default;
    QString text() const;  // the runs' texts joined
    QString toString() const;
};

// How plain text is linked: the simple finder (addresses, usernames) or, on the desktop
// look, the full entity finder (e-mail, hashtags and, when asked, bot commands too).
struct LinkRules {
    bool desktop = false;
    bool botCommands = false;

    bool operator==(const LinkRules&) const = default;
};

// Inline custom emoji a message may start loading; every image past it falls back to its alt text.
inline constexpr int kMaxInlineEmoji = 100;

QList<TextRun> parseMessageHtml(const QString& html, LinkRules links = {});
QList<TextRun> linkifyText(const QString& text, LinkRules rules);
QList<TextBlock> textBlocks(const QList<TextRun>& runs);

// The href of an "a" element when it is a web or mail address; nothing for other schemes.
std::optional<QString> safeLink(const std::optional<QString>& href);
// An address without the punctuation that ends the sentence around it.
QString trimAddress(QString address);
// The white space of the message texts (wider than QChar::isSpace: U+FEFF and U+0085 too).
bool isWhite(QChar c);
QString stripWhite(const QString& text);

}  // namespace message_html

namespace formatted_text {

// Link URI to the text shown for it, in order of first appearance.
QList<std::pair<QString, QString>> linkWords(const QList<message_html::TextRun>& runs);
// Whether the shown text names the link itself (so opening it needs no question).
bool linkShownAsItself(const QString& shown, const QString& link);

}  // namespace formatted_text
