#pragma once

// The bubbles of a message list's rows, kept per (message object, place in its run, width,
// text size): a new timeline value builds bubbles again only for the messages that changed.
// The list asks for a row's height and paints it through here.

#include "features/bubbles/bubble_state.h"
#include "features/bubbles/bubble_view.h"
#include "features/bubbles/chat_items.h"

#include <QHash>
#include <QWidget>

#include <memory>

class BubbleRows {
public:
    void setTextSize(double size);
    void setGroup(bool group);
    bool group() const { return group_; }
    void setHighlight(std::optional<QString> query);
    // Where bubbles find the previews of their links; a new answer builds the bubbles again.
    void setPreviews(LinkPreviews* previews) {
        previews_ = previews;
        clear();
    }
    void clear() { bubbles_.clear(); }
    // Where rebuilt bubbles report their outline, for the cross-fade of a tail change.
    void setMorphs(BubbleMorphs* morphs) { morphs_ = morphs; }
    int made() const { return made_; }

    // The bubble of a message row, built for the list's theme, language and width.
    const MessageBubble& of(const QWidget& list, const ChatItem& item) { return *shared(list, item); }
    std::shared_ptr<const MessageBubble> shared(const QWidget& list, const ChatItem& item);
    // The row gaps of its place in the run around the bubble.
    double rowHeight(const QWidget& list, const ChatItem& item);
    // The address of the link preview at a point of the row (its top at 0).
    std::optional<QString> previewAt(const QWidget& list, const ChatItem& item, QPointF point);
    void paintRow(QPainter& p, const QWidget& list, const ChatItem& item, double top, const BubblePaintState& state);

    // The surroundings a bubble of this list reads.
    BubbleEnv envOf(const QWidget& list) const;

private:
    struct Key {
        const ChatMessage* message;
        bool first, last;
        int width;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.message, k.first, k.last, k.width); }
    struct Kept {
        MessagePtr message;  // keeps the object, so its address is not reused while kept
        std::shared_ptr<const MessageBubble> bubble;
    };

    QHash<Key, Kept> bubbles_;
    double textSize_ = 16;
    bool group_ = false;
    std::optional<QString> highlight_;
    LinkPreviews* previews_ = nullptr;
    int made_ = 0;
    BubbleMorphs* morphs_ = nullptr;
};
