/*
 * Builds and paints one message bubble of the desktop list. The constructor sets the meta look,
 * then either lays out a big-emoji message without a bubble (plain emoji text, rich custom emoji,
 * or one custom emoji as a square) or builds a normal bubble. `buildBubble` collects the sender
 * line, reply quote, text, link preview and reactions as measuring callbacks, passes them to
 * `bubble_layout::compute`, and stores where each part landed. The callbacks write members as they
 * run, so sender, quote, text and reactions keep whatever their last measurement produced. `paint`
 * draws from the stored boxes, and the hit tests map list points back into the same content
 * coordinates.
 */
#include "features/bubbles/bubble_view.h"

#include "data/strings/chat_text.h"
#include "features/bubbles/bubble_emoji.h"
#include "features/bubbles/bubble_widths.h"
#include "features/bubbles/link_preview_view.h"
#include "widgets/avatar_rules.h"
#include "widgets/message_copy.h"

#include <QHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Desktop look: the text inset and the text size 13/16 of the setting.
constexpr double kTextInset = 11;

// Keeps c's hue but takes another colour's alpha. This tints quote fills with a sender's accent at
// the theme's quote-fill opacity.
QColor withAlphaOf(QColor c, const QColor& alphaFrom) {
    c.setAlpha(alphaFrom.alpha());
    return c;
}

// Callers pass width −1 to get the natural width first, then lay the line again with a limit only
// when it overflows.
TextBlock oneLine(const QString& text, const QFont& font, double width, double lineHeight = -1) {
    TextBlock::Options o;
    o.text = text;
    o.font = font;
    o.width = width;
    o.maxLines = 1;
    o.elide = true;
    o.lineHeight = lineHeight;
    return TextBlock(o);
}

}  // namespace

namespace message_bubble {

// Colours are picked by side. Own bubbles use their text colour for accent and quote links, and
// underline their links. Others use the sender's accent or the theme's quote-name colour.
MessageTextLook textLook(const RavlenColors& colors, bool dark, QFont font, double lineHeight, bool outgoing,
                         std::optional<QColor> senderAccent) {
    MessageTextLook look;
    look.font = std::move(font);
    look.lineHeight = lineHeight;
    look.text = outgoing ? colors.bubbleOutText : colors.bubbleInText;
    look.underlineLinks = outgoing;
    // Own bubbles have no accent of their own beside their text colour.
    look.accent = outgoing ? colors.bubbleOutText : senderAccent.value_or(colors.bubbleInQuoteName);
    look.link = outgoing ? colors.bubbleOutLink : colors.bubbleInLink;
    // An incoming quote fill takes the sender's accent hue at the theme's quote-fill alpha.
    look.quoteFill = outgoing       ? colors.bubbleOutQuoteFill
                     : senderAccent ? withAlphaOf(*senderAccent, colors.bubbleInQuoteFill)
                                    : colors.bubbleInQuoteFill;
    look.quoteLink = outgoing ? colors.bubbleOutText : look.accent;
    QColor hit = outgoing ? colors.bubbleOutText : colors.accent;
    // The hit fill keeps 20% of its colour's alpha on dark themes and 30% on light ones.
    hit.setAlphaF(hit.alphaF() * (dark ? 0.2 : 0.3));
    look.hitFill = hit;
    return look;
}

}  // namespace message_bubble

MessageBubble::MessageBubble(std::shared_ptr<const ChatMessage> message, bool firstInRun, bool lastInRun,
                             const BubbleEnv& env)
    : message_(std::move(message)), firstInRun_(firstInRun), lastInRun_(lastInRun), own_(message_->isMine),
      language_(env.language), colors_(env.colors) {
    const auto& c = *env.colors;
    metaLook_.color = own_ ? c.bubbleOutInfo : c.bubbleInTime;
    metaLook_.pending = metaLook_.color;
    metaLook_.error = c.failureMark;
    metaLook_.onError = c.onAccent;
    metaLook_.font = text_layout::fontOf(env.styles->bubbleTime, 12);
    // Big-emoji layout is tried only for text messages with largeEmoji on. When none of the emoji
    // are custom, they are drawn as plain text.
    if (env.largeEmoji && message_->kind == MessageKind::text)
        if (const auto big = message_emoji::bigEmojiOf(*message_)) {
            if (big->custom == 0) buildEmoji(env, big->count);
            else buildCustomEmoji(env, *big);
            // Returning here skips `buildBubble`, so no bubble parts, outline shape or fill are
            // prepared.
            return;
        }
    buildBubble(env);
}

namespace {
constexpr double kSingleEmojiSide = 112;  // one custom emoji alone, desktop look
}  // namespace

void MessageBubble::buildEmoji(const BubbleEnv& env, int count) {
    // Emoji drawn as text at the size of their count, the time pill in a 32 high strip under them.
    TextStyle style = env.styles->bubbleText;
    style.size = emoji_only::desktopEmojiFontSize(count);
    style.height = 1.15;
    TextBlock::Options o;
    o.text = message_->text.trimmed();
    o.font = text_layout::fontOf(style);
    o.lineHeight = text_layout::lineHeightOf(style);
    o.width = message_bubble::bubbleMaxWidth(env.view, env.group && !own_, true);
    o.maxLines = 0;
    o.elide = false;
    emoji_ = TextBlock(o);
    finishEmoji(env, emoji_->size());
    size_.setHeight(size_.height() + 32);
}

void MessageBubble::buildCustomEmoji(const BubbleEnv& env, const BigEmoji& big) {
    if (const auto single = big.single()) {
        // One custom emoji alone: a sticker-sized square, the time pill over its corner.
        emojiSingle_ = single;
        finishEmoji(env, QSizeF(kSingleEmojiSide, kSingleEmojiSide));
        return;
    }
    TextStyle style = env.styles->bubbleText;
    style.size = emoji_only::desktopEmojiFontSize(big.count);
    style.height = 1.15;
    MessageTextLook look;
    look.font = text_layout::fontOf(style);
    look.lineHeight = text_layout::lineHeightOf(style);
    look.text = env.colors->bubbleInText;
    look.emojiSide = emoji_only::desktopCustomEmojiSide(big.count, big.custom == big.count);
    // Lines are made at least as tall as one emoji's side.
    look.lineHeight = std::max(look.lineHeight, look.emojiSide);
    emojiRich_ = std::make_shared<FormattedText>(QList<message_html::TextBlock>{{big.runs, false}}, look,
                                                 message_bubble::bubbleMaxWidth(env.view, env.group && !own_, true));
    finishEmoji(env, emojiRich_->size());
    size_.setHeight(size_.height() + 32);
}

void MessageBubble::finishEmoji(const BubbleEnv& env, QSizeF content) {
    emojiContent_ = content;
    emojiColor_ = env.colors->bubbleInText;
    pillFill_ = env.colors->servicePillFill;
    metaLook_.color = env.colors->servicePillText;
    metaLook_.pending = metaLook_.color;
    const QSizeF pill = message_meta::metaPillSize(*message_, language_, metaLook_.font);
    // The width is the wider of the content and the meta pill, so the pill always fits. Content
    // starts at 0 because there is no tail strip.
    size_ = QSizeF(std::max(content.width(), pill.width()), content.height());
    contentLeft_ = 0;
}

void MessageBubble::buildBubble(const BubbleEnv& env) {
    const auto& c = *env.colors;
    const auto& m = *message_;
    const bool sender = env.group && !own_;
    const double bubbleMax = message_bubble::bubbleMaxWidth(env.view, sender, true);
    const double textMax = message_bubble::messageTextMaxWidth(env.view, sender, true);
    // X, the widest content, is the text column plus its 11 inset on each side. The preview is
    // later limited to X − 14, which allows for its own 7 + 7 insets.
    const double X = 2 * kTextInset + textMax;
    std::optional<QColor> senderColor;
    // The sender colour wraps the avatar colour index around the theme's name colours, so a name
    // uses the same index as its avatar.
    if (sender && !c.nameColors.isEmpty())
        senderColor = c.nameColors.value(avatar::avatarColorIndex(m.senderId) % c.nameColors.size());

    TextStyle textStyle = env.styles->bubbleText;
    // Example: a text size of 16 gives 13, and 15 gives 12.1875, rounded to 12.
    textStyle.size = std::round(env.textSize * 13 / 16);
    const QFont textFont = text_layout::fontOf(textStyle);
    const double lineHeight = text_layout::lineHeightOf(textStyle);
    const MessageTextLook look = message_bubble::textLook(c, env.dark, textFont, lineHeight, own_, senderColor);

    bubble_layout::Input in;
    in.contentMaxWidth = X;
    in.maxWidth = bubbleMax;
    enum class Part { sender, quote, text, preview, reactions };
    QList<Part> kinds;
    QList<QMarginsF> insets;
    // `kinds` and `insets` grow in step with `in.parts`, so the loop after compute can find each
    // part by index. The wrapper takes the inset off the offered width, adds it back to the
    // measured size, and shifts the last line's end into the padded box.
    const auto add = [&](Part kind, QMarginsF inset, std::function<bubble_layout::Measured(double)> measure,
                         bool stretch = false) {
        kinds.push_back(kind);
        insets.push_back(inset);
        in.parts.push_back({[inset, measure](double w) {
                                // The max with 0 stops a narrow offer from passing a negative
                                // width.
                                auto r = measure(std::max(0.0, w - inset.left() - inset.right()));
                                r.size += QSizeF(inset.left() + inset.right(), inset.top() + inset.bottom());
                                if (r.lineEnd) *r.lineEnd += QPointF(inset.left(), inset.top());
                                return r;
                            },
                            stretch, false});
    };

    // 3. The sender line (desktop: bottom inset 2).
    if (sender && firstInRun_) {
        const QFont font = text_layout::fontOf(env.styles->bubbleSender, 14);
        const QString name = chat_text::personName(env.language, m.senderId, m.senderName);
        senderColor_ = senderColor.value_or(c.bubbleInQuoteName);
        add(Part::sender, QMarginsF(kTextInset, 0, kTextInset, 2), [this, font, name](double w) {
            sender_ = oneLine(name, font, -1);
            const double natural = sender_->size().width();
            if (natural > w) sender_ = oneLine(name, font, w);
            return bubble_layout::Measured{sender_->size()};
        });
    }
    // Decided before the quote is added, this is true only when no sender line comes before the
    // quote. It lowers the top inset from 8 to 6.
    const bool quoteFirst = m.replyPreview && kinds.isEmpty();
    // 7. The reply quote, stretched to the bubble.
    if (m.replyPreview) {
        const auto& r = *m.replyPreview;
        // A quoted sender gets an accent only in others' group messages whose quoted sender id is
        // known.
        const std::optional<QColor> quotedAccent =
            sender && !r.senderId.isEmpty() && !c.nameColors.isEmpty()
                ? std::optional(c.nameColors.value(avatar::avatarColorIndex(r.senderId) % c.nameColors.size()))
                : std::nullopt;
        Quote q;
        q.titleColor = own_ ? c.bubbleOutText : quotedAccent.value_or(c.bubbleInQuoteName);
        q.bar = own_ ? c.bubbleOutText : quotedAccent.value_or(c.bubbleInQuoteName);
        q.fill = own_           ? c.bubbleOutQuoteFill
                 : quotedAccent ? withAlphaOf(*quotedAccent, c.bubbleInQuoteFill)
                                : c.bubbleInQuoteFill;
        q.textColor = own_ ? c.bubbleOutText : c.bubbleInText;
        const QString title = chat_text::personName(env.language, r.senderId, r.senderName);
        static const QRegularExpression spaces(u"\\s+"_s);
        // A quoted fragment has each run of whitespace folded into one space, since it is drawn on
        // a single line. Otherwise the replied message's preview text is used.
        const QString text = r.quote ? QString(r.quote->text).replace(spaces, u" "_s)
                                     : chat_text::messagePreview(env.language, r.kind, r.text,
                                                                 {false, r.senderName, r.telegramService, false});
        const QFont titleFont = text_layout::fontOf(env.styles->quoteName, 14);
        const QFont bodyFont = text_layout::fontOf(env.styles->quoteText, 14);
        const double titleLine = text_layout::lineHeightOf(env.styles->quoteName, 14);
        const double bodyLine = text_layout::lineHeightOf(env.styles->quoteText, 14);
        quote_ = q;
        add(
            Part::quote, QMarginsF(7, 0, 7, 5),
            [this, title, text, titleFont, bodyFont, titleLine, bodyLine](double w) {
                // The inner width takes off the 9 at which title and text are drawn, plus 6 on the
                // right.
                const double inner = std::max(1.0, w - 9 - 6);
                quote_->title = oneLine(title, titleFont, -1, titleLine);
                quote_->text = oneLine(text, bodyFont, -1, bodyLine);
                const double natural = std::max(quote_->title.size().width(), quote_->text.size().width());
                if (natural > inner) {
                    quote_->title = oneLine(title, titleFont, inner, titleLine);
                    quote_->text = oneLine(text, bodyFont, inner, bodyLine);
                }
                const double h = 2 + quote_->title.size().height() + quote_->text.size().height() + 2;
                // The quote asks for its natural width plus those 15, but never more than it is
                // offered. Its height adds 2 above and 2 below the two lines.
                return bubble_layout::Measured{QSizeF(std::min(w, std::ceil(natural) + 9 + 6), h)};
            },
            true);
    }
    // 9. The body: the formatted text, or a one-style line of what the message is.
    {
        QList<message_html::TextBlock> blocks;
        if (m.kind == MessageKind::text) {
            const message_html::LinkRules rules{true, false};
            blocks = message_html::textBlocks(message_copy::messageRuns(m.text, m.formattedText, rules));
        } else {
            const QString preview = chat_text::messagePreview(
                env.language, m.kind, m.text,
                {false, chat_text::personName(env.language, m.senderId, m.senderName), m.telegramService, false});
            // Other kinds show a single unformatted run of their preview text.
            blocks = {message_html::TextBlock{{{preview, {}}}, false}};
        }
        // Layouts are cached by floored width and shared by every copy of the callback, so
        // repeated measurements at one width reuse a single layout.
        auto cache = std::make_shared<QHash<int, std::shared_ptr<const FormattedText>>>();
        add(Part::text, QMarginsF(kTextInset, 0, kTextInset, 0), [this, blocks, look, cache](double w) {
            auto& laid = (*cache)[int(std::floor(w))];
            // Flooring makes offers that differ only in fractions land on the same cache entry and
            // the same layout width.
            if (!laid) laid = std::make_shared<const FormattedText>(blocks, look, std::floor(w));
            text_ = laid;
            const auto end = laid->lastLineEnd();
            // Hands `bubble_layout` the point where the last line ends and whether that line lies
            // in a quote.
            return bubble_layout::Measured{laid->size(), end.point, end.inQuote};
        });
    }
    // The link preview under the text, no wider than the text's column; the meta goes under it.
    if (m.kind == MessageKind::text) {
        LinkPreviews* known = env.previews;
        const auto shown =
            link_preview_view::shownLinkPreview(m.linkPreview.get(), m.previewLink, [known](const QString& url) {
                return known ? known->preview(url) : std::optional<LinkPreview>();
            });
        if (shown) {
            std::optional<QImage> picture;
            if (shown->image && known) picture = known->picture(*shown->image);
            previewUrl_ = shown->url;
            preview_.emplace(link_preview_view::blockInput(*shown, link_preview_view::colorsOf(c, own_),
                                                           std::move(picture), std::nullopt),
                             *env.styles, QColor(0, 0, 0, 128), c.badgeText);
            // A shown preview always puts the meta on a line of its own.
            in.metaOwnLine = true;
            add(
                Part::preview, QMarginsF(7, 5, 7, 2),
                [this, X](double w) { return bubble_layout::Measured{preview_->layOut(std::min(w, X - 14))}; }, true);
        }
    }
    // 10. Reactions.
    if (!m.reactions.isEmpty()) {
        countFont_ = text_layout::fontOf(env.styles->reactionCount, 13);
        // Setting the pixel size after `fontOf` fixes the count at 13 px whatever the style's
        // size.
        countFont_.setPixelSize(13);
        glyphFont_ = textFont;
        glyphFont_.setPixelSize(15);
        reactionColors_ = own_ ? reactions_row::Colors{c.reactionOutFill, c.reactionOutText, c.reactionOutChosenFill,
                                                       c.reactionOutChosenText}
                               : reactions_row::Colors{c.reactionInFill, c.reactionInText, c.reactionInChosenFill,
                                                       c.reactionInChosenText};
        // Each call rewrites `reactions_`. The last chip's bottom right is reported as the line
        // end.
        add(Part::reactions, QMarginsF(9, 6, 11, 0), [this, env, &m](double w) {
            reactions_ = reactions_row::layOut(m.reactions, w, true, env.group, env.ownUserId, countFont_);
            std::optional<QPointF> end;
            if (!reactions_.chips.isEmpty()) end = reactions_.chips.last().box.bottomRight();
            return bubble_layout::Measured{reactions_.size, end};
        });
    }
    // 11. The meta, 7 from the right.
    const QSizeF meta = message_meta::metaSize(m, language_, metaLook_.font);
    // 7 is added to the meta width as its right margin.
    in.meta = QSizeF(meta.width() + 7, meta.height());

    const bubble_layout::Result laid = bubble_layout::compute(in);
    // Parts measured at the measuring width are laid again at their final width (stretch).
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        // Boxes from compute include the insets, so they are removed to get each part's content
        // box.
        const QRectF box = laid.parts[i].marginsRemoved(insets[i]);
        switch (kinds[i]) {
        case Part::sender: senderBox_ = box; break;
        case Part::quote: quote_->box = box; break;
        case Part::text: textAt_ = box.topLeft(); break;
        // Only the preview is laid out again here. Sender, quote, text and reactions keep the
        // layout from their last measurement.
        case Part::preview:
            preview_->layOut(std::min(box.width(), X - 14));
            previewAt_ = box.topLeft();
            break;
        case Part::reactions: reactionsAt_ = box.topLeft(); break;
        }
    }
    if (laid.meta) metaAt_ = *laid.meta;
    // The highlight's hit ranges are computed only for bubbles with laid-out text.
    if (env.highlight && text_) hit_ = text_->hitOf(*env.highlight);

    // 12, 13. The content's top and bottom insets.
    const double Q = quoteFirst ? 6 : 8;
    const double P = m.reactions.isEmpty() ? 5.5 : 6;
    contentTop_ = Q;
    // Others' content starts past the tail strip on the left. Own bubbles are mirrored, with the
    // strip on the right, so their content starts at 0.
    contentLeft_ = own_ ? 0 : bubble_painter::kTail;
    // Adds the tail strip and rounds both sides up. Example: laid 200.3 × 40 with a quote first
    // and no reactions gives 207 × 52.
    size_ = QSizeF(std::ceil(laid.size.width() + bubble_painter::kTail), std::ceil(Q + laid.size.height() + P));
    // The same flags `shapeOf` gives without a media background: the tail goes on the run's last
    // bubble.
    shape_ = BubbleShape{own_, lastInRun_, !firstInRun_, !lastInRun_, env.radius};
    // Own bubbles use the first gradient colour, or the accent when no gradient is set.
    fill_.color = own_ ? (c.bubbleOutGradient.isEmpty() ? c.accent : c.bubbleOutGradient.first()) : c.bubbleInFill;
    fill_.shadow = c.bubbleShadow;
    highlightFill_ = c.bubbleInFlashFill;
    highlightOverlay_ = c.bubbleOutFlashOverlay;
}

// Own bubbles end 5 from the row's right edge; others start 5 from the left.
double MessageBubble::left(double rowWidth) const {
    return own_ ? rowWidth - 5 - size_.width() : 5;
}

QPainterPath MessageBubble::outline(double top, double rowWidth) const {
    if (bubbleless()) {
        QPainterPath p;
        // Bubbleless messages use a plain rounded rectangle, 11 from the left or 8 from the right,
        // at the same place `paint` draws them.
        p.addRoundedRect(QRectF(QPointF(own_ ? rowWidth - 8 - size_.width() : 11, top), size_), 12, 12);
        return p;
    }
    return bubble_painter::pathOf(size_, shape_).translated(left(rowWidth), top);
}

void MessageBubble::paint(QPainter& p, double top, double rowWidth, const BubblePaintState& state) const {
    const ChatMessage& m = *message_;
    if (bubbleless()) {
        const double x = own_ ? rowWidth - 8 - size_.width() : 11;
        // Own emoji align to the right of the message's width, which can be wider than the content
        // because of the pill.
        const QPointF at(own_ ? x + size_.width() - emojiContent_.width() : x, top);
        if (emoji_) emoji_->draw(p, at, emojiColor_);
        if (emojiRich_) {
            FormattedText::PaintOptions o;
            o.spoilersShown = true;
            o.drawEmoji = state.drawEmoji;
            emojiRich_->paint(p, at, o);
        }
        if (emojiSingle_) {
            const QRectF box(at, emojiContent_);
            if (state.drawEmoji) state.drawEmoji(p, *emojiSingle_, box);
            else {
                p.setPen(emojiColor_);
                p.drawText(box, Qt::AlignCenter, emojiSingle_->alt);
            }
        }
        const QSizeF pill = message_meta::metaPillSize(m, language_, metaLook_.font);
        // The pill sits at the bottom right, 6 above the bottom.
        message_meta::paintMetaPill(p,
                                    QPointF(x + size_.width() - pill.width(), top + size_.height() - 6 - pill.height()),
                                    m, language_, metaLook_, pillFill_);
        return;
    }
    const QPointF origin(left(rowWidth), top);
    bubble_painter::Fill fill = fill_;
    if (state.highlighted) {
        // When highlighted, own bubbles keep their fill and gain the flash overlay, while others
        // swap their fill colour.
        if (own_) fill.overlay = highlightOverlay_;
        else fill.color = highlightFill_;
    }
    // During a morph, both outlines are filled, one over the other at partial opacity. If the new
    // shape has the tail, it fades in over the old one; otherwise the old tailed outline fades out
    // over the new one.
    if (state.fadeFrom && *state.fadeFrom != shape_ && state.fade < 1) {
        // The outline that carries the tail goes on top.
        const bool tailOnTop = shape_.tail || !state.fadeFrom->tail;
        const BubbleShape& under = tailOnTop ? *state.fadeFrom : shape_;
        const BubbleShape& over = tailOnTop ? shape_ : *state.fadeFrom;
        bubble_painter::paintShape(p, origin, size_, under, fill);
        p.save();
        // Example at fade 0.25: on gaining a tail the new outline shows at 25%; on losing one the
        // old outline shows at 75%.
        p.setOpacity(p.opacity() * (tailOnTop ? state.fade : 1 - state.fade));
        bubble_painter::paintShape(p, origin, size_, over, fill);
        p.restore();
    } else {
        bubble_painter::paintShape(p, origin, size_, shape_, fill);
    }
    const QPointF content = origin + QPointF(contentLeft_, contentTop_);
    if (sender_) sender_->draw(p, content + senderBox_.topLeft(), senderColor_);
    if (quote_) {
        const QRectF box = quote_->box.translated(content);
        QPainterPath clip;
        clip.addRoundedRect(box, 5, 5);
        p.save();
        p.setClipPath(clip);
        p.fillRect(box, quote_->fill);
        p.fillRect(QRectF(box.left(), box.top(), 3, box.height()), quote_->bar);
        p.restore();
        quote_->title.draw(p, box.topLeft() + QPointF(9, 2), quote_->titleColor);
        quote_->text.draw(p, box.topLeft() + QPointF(9, 2 + quote_->title.size().height()), quote_->textColor);
    }
    if (text_) {
        FormattedText::PaintOptions o;
        // Spoilers are drawn uncovered once revealed, or when the text has none.
        o.spoilersShown = state.spoilersRevealed || !text_->hasSpoiler();
        o.hit = hit_;
        o.hoveredLink = state.hoveredLink;
        o.dustTime = state.dustTime;
        o.wipe = state.wipe;
        o.selection = state.selection;
        o.drawEmoji = state.drawEmoji;
        // Own text colour at 0.3 in own bubbles, the selection colour at 0.4 in others.
        QColor selection = own_ ? colors_->bubbleOutText : colors_->accent;  // the theme's selection colour
        selection.setAlphaF(own_ ? 0.3 : 0.4);
        o.selectionColor = selection;
        text_->paint(p, content + textAt_, o);
    }
    if (preview_) preview_->paint(p, content + previewAt_);
    if (!reactions_.chips.isEmpty())
        reactions_row::paint(p, content + reactionsAt_, reactions_, true, reactionColors_, countFont_, glyphFont_,
                             *colors_);
    if (metaAt_) message_meta::paintMeta(p, content + *metaAt_, m, language_, metaLook_);
}

// Subtracts the bubble's left edge, the content offsets and the text's place in the content.
// `spoilerAt` repeats the same subtraction inline.
QPointF MessageBubble::toText(QPointF point, double rowWidth) const {
    return point - QPointF(left(rowWidth) + contentLeft_, contentTop_) - textAt_;
}

std::optional<QString> MessageBubble::linkAt(QPointF point, double rowWidth, bool spoilersShown) const {
    // Plain big emoji have no link hits; `text_` is set only by `buildBubble`.
    if (!text_ || emoji_) return std::nullopt;
    return text_->linkAt(toText(point, rowWidth), spoilersShown);
}

bool MessageBubble::spoilerAt(QPointF point, double rowWidth) const {
    if (!text_ || emoji_) return false;
    return text_->spoilerAt(point - QPointF(left(rowWidth) + contentLeft_, contentTop_) - textAt_);
}

std::optional<QString> MessageBubble::reactionAt(QPointF point, double rowWidth) const {
    // Without reactions there are no chips, so nothing is found.
    const QPointF local = point - QPointF(left(rowWidth) + contentLeft_, contentTop_) - reactionsAt_;
    for (const auto& chip : reactions_.chips)
        if (chip.box.contains(local)) return chip.key;
    return std::nullopt;
}

std::optional<QString> MessageBubble::previewAt(QPointF point, double rowWidth) const {
    if (!preview_) return std::nullopt;
    const QPointF local = point - QPointF(left(rowWidth) + contentLeft_, contentTop_) - previewAt_;
    // Any point inside the preview's box returns the preview's address.
    if (!QRectF(QPointF(), preview_->size()).contains(local)) return std::nullopt;
    return previewUrl_;
}
