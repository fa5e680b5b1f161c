#pragma once

// The third column of the desktop: the chooser of emoji, stickers and GIFs for the chat open
// in the pane. The open conversation publishes where a choice goes (the compose target);
// without one the column is an empty box in the panel colour. The chooser is a bar of tabs
// over a page per tab; the tab last chosen is remembered for the next chooser.

#include "data/model/drafts.h"
#include "data/model/stickers.h"
#include "data/stores/composer_memory.h"
#include "platform/providers/container.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace tabbed_section {

// Where the chooser's choices go: the operations of one chat's input.
struct ComposeTarget {
    QString chatId;
    std::function<void(const QString& emoji)> insertEmoji;
    std::function<void(const CustomEmoji&)> insertCustomEmoji;
    std::function<void(const Sticker&)> sendSticker;
    std::function<void(const Gif&, const QString& query)> sendGif;
    std::optional<QString> account;  // the bridged account of the chat
    // The input the operations are bound to: two targets of the same input are the same.
    const void* receiver = nullptr;

    bool operator==(const ComposeTarget& o) const {
        return chatId == o.chatId && account == o.account && receiver == o.receiver;
    }
};

class ComposeTargetController final : public prov::Notifier<std::optional<ComposeTarget>> {
public:
    ComposeTargetController() : Notifier(std::nullopt) {}
    // An equal target changes nothing and tells no one.
    void set(ComposeTarget target) { setState(std::move(target)); }
    // Only the chat's own target goes: a chat that closes never removes its successor's.
    void clear(const QString& chatId) {
        if (state() && state()->chatId == chatId) setState(std::nullopt);
    }
};

extern const prov::NotifierProvider<ComposeTargetController> composeTargetProvider;

}  // namespace tabbed_section

namespace tabbed_selector {

// The tabs in bar order: emoji, stickers, then GIFs while they are available.
QList<ComposerTab> available(bool gifsAvailable);
// The tab shown: the remembered one while it is available, else emoji.
ComposerTab current(ComposerTab remembered, const QList<ComposerTab>& available);

// Choosing `clicked` over `tab`: none when it is the same tab; else the side the new page
// slides in from: +1 (from the right) when it stands right of the old one, else -1.
std::optional<int> slideFrom(ComposerTab tab, ComposerTab clicked, const QList<ComposerTab>& available);

QString tabText(ComposerTab tab, bool russian);

}  // namespace tabbed_selector

// The chooser: a 43 high bar of tabs with an underline gliding under the current one, over
// the pages, each built the first time its tab is shown and kept.
class TabbedSelector final : public QWidget {
public:
    struct Options {
        std::function<void(const QString&)> insertEmoji;
        std::function<void(const Sticker&)> sendSticker;
        double radius = 0;  // 8 in the hover panel; the section has square corners
        bool gifsAvailable = false;
    };
    TabbedSelector(prov::Container& container, Options options, QWidget* parent = nullptr);

    ComposerTab tab() const { return tab_; }
    ComposerTab shownTab() const;
    // A click on a tab of the bar.
    void choose(ComposerTab clicked);
    // The pages built so far (a page is built the first time its tab is shown).
    QList<ComposerTab> builtTabs() const {
        QList<ComposerTab> out;
        for (const auto& [tab, page] : pages_) out.append(tab);
        return out;
    }
    QRectF tabRect(ComposerTab tab) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* pageOf(ComposerTab tab);
    void placePages();
    QRectF underline() const;

    prov::Container& container_;
    Options options_;
    QList<ComposerTab> tabs_;
    ComposerTab tab_;
    std::map<ComposerTab, QWidget*> pages_;
    int direction_ = 1;
    QElapsedTimer time_;
    double slideStart_ = -1;  // ms of the running slide, none below 0
    double glideStart_ = -1;  // ms of the underline's glide
    QRectF glideFrom_;
    QTimer ticker_;
};

// The third column: the chooser for the compose target, else an empty box in the panel colour.
class TabbedSection final : public QWidget {
public:
    explicit TabbedSection(prov::Container& container, QWidget* parent = nullptr);
    TabbedSelector* selector() const { return selector_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void follow();

    prov::Container& container_;
    TabbedSelector* selector_ = nullptr;
    std::optional<tabbed_section::ComposeTarget> shown_;
    prov::Listening listening_;
};
