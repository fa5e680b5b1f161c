#include "features/desktop/desktop_home.h"

#include "data/providers/folder_providers.h"
#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "data/strings/chat_text.h"
#include "features/desktop/folder_bar.h"
#include "features/desktop/tabbed_section.h"
#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/chat_wallpaper.h"
#include "widgets/container_scope.h"
#include "widgets/interface_scale.h"
#include "widgets/pills.h"
#include "widgets/text_layout.h"
#include "widgets/scroll_bars.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// If l10n::of throws std::logic_error, the text falls back to English instead of letting the
// exception escape a paint or event handler.
bool russianNear(const QWidget* view) {
    try {
        return l10n::of(view).isRussian();
    } catch (const std::logic_error&) {
        return false;
    }
}

UiLanguage languageNear(const QWidget* view) {
    return russianNear(view) ? UiLanguage::russian : UiLanguage::english;
}

// The list column until the chat list screen is there: the titles of the chats, one a row.
class PlainChatList final : public QListWidget {
public:
    // Each row keeps its chat id under Qt::UserRole, which a click hands to openChat with the
    // row's title. The list fills once from the value at hand and again on every chats update; a
    // pane change only moves the selection.
    PlainChatList(prov::Container& container, QWidget* parent) : QListWidget(parent), container_(container) {
        setObjectName(u"chat-list"_s);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            chat_pane::openChat(this, container_, item->data(Qt::UserRole).toString(), item->text());
        });
        fill(container_.read(providers::chatsProvider).current());
        chatsListening_ = container_.listen(
            providers::chatsProvider, [this](const prov::AsyncValue<QList<ChatSummary>>& v) { fill(v.current()); });
        paneListening_ =
            container_.listen(chat_pane::chatPaneProvider, [this](const std::optional<OpenChat>&) { mark(); });
    }

protected:
    void changeEvent(QEvent* e) override {
        // Titles come from chat_text::chatTitle in the current language, so a language switch
        // rebuilds every row.
        if (e->type() == QEvent::LanguageChange) fill(container_.read(providers::chatsProvider).current());
        QListWidget::changeEvent(e);
    }

private:
    // clear drops the rows and their selection, so mark runs after every fill; a list not yet
    // loaded (empty optional) shows no rows. The size hint fixes only the row height at 48; the
    // zero width leaves the width to the view.
    void fill(const std::optional<QList<ChatSummary>>& chats) {
        clear();
        for (const auto& chat : chats.value_or(QList<ChatSummary>{})) {
            auto* item = new QListWidgetItem(chat_text::chatTitle(languageNear(this), chat), this);
            item->setData(Qt::UserRole, chat.id);
            item->setSizeHint(QSize(0, 48));
        }
        mark();
    }
    // Selects each row whose id equals the open chat's id and deselects all others; with no open
    // chat every row ends deselected.
    void mark() {
        const auto open = container_.read(chat_pane::chatPaneProvider);
        for (int i = 0; i < count(); ++i)
            item(i)->setSelected(open && item(i)->data(Qt::UserRole).toString() == open->chatId);
    }

    prov::Container& container_;
    prov::Listening chatsListening_, paneListening_;
};

// The conversation until the conversation screen is there: its title bar over an empty list.
class PendingConversation final : public QWidget {
public:
    // Repaints on every chats update so the title bar follows a renamed chat.
    PendingConversation(prov::Container& container, OpenChat chat, QWidget* parent)
        : QWidget(parent), container_(container), chat_(std::move(chat)) {
        setObjectName(u"chat-screen"_s);
        wallpaper_ = new ChatWallpaper(this);
        chatsListening_ = container_.listen(providers::chatsProvider, [this](const auto&) { update(); });
    }

    // The title from the current chat list wins; if the chat is not in the list (or the list is
    // not loaded), the title carried by OpenChat is used, and an empty string when that is absent
    // too.
    QString title() const {
        const auto chats = container_.read(providers::chatsProvider).current();
        for (const auto& chat : chats.value_or(QList<ChatSummary>{}))
            if (chat.id == chat_.chatId) return chat_text::chatTitle(languageNear(this), chat);
        return chat_.title.value_or(QString());
    }

protected:
    // The wallpaper fills only the part below the title bar, so the bar keeps its own background
    // and divider.
    void resizeEvent(QResizeEvent*) override {
        const int bar = ui_scale::pxi(54);
        wallpaper_->setGeometry(0, bar, width(), height() - bar);
    }
    // The divider is the bar's last 1 px row; the title gets 16 px of inset on each side (width
    // minus 32) and is centred vertically in the bar.
    void paintEvent(QPaintEvent*) override {
        const auto& colors = RavlenThemeContext::colors(this);
        const auto& styles = RavlenThemeContext::textStyles(this);
        QPainter p(this);
        const double bar = ui_scale::px(54);
        p.fillRect(QRectF(0, 0, width(), bar), colors.background);
        p.fillRect(QRectF(0, bar - 1, width(), 1), colors.divider);
        const auto style = styles.body.withSize(ui_scale::px(15)).withWeight(600);
        TextBlock text({.text = title(), .font = text_layout::fontOf(style), .width = width() - ui_scale::px(32)});
        text.draw(p, QPointF(ui_scale::px(16), (bar - text.size().height()) / 2), colors.headerText);
    }

private:
    prov::Container& container_;
    OpenChat chat_;
    QWidget* wallpaper_;
    prov::Listening chatsListening_;
};

}  // namespace

// ---- Scope ---------------------------------------------------------------------------

std::optional<DesktopColumnScope> DesktopColumnScope::maybeOf(const QWidget* view) {
    // Walks up the parent chain to the nearest ChatColumn and returns its scope; a widget outside
    // any column gets nullopt.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (auto* column = qobject_cast<const ChatColumn*>(w)) return column->scope();
    return std::nullopt;
}

// A widget with no enclosing column counts as being in one-column mode.
bool DesktopColumnScope::oneColumnOf(const QWidget* view) {
    const auto scope = maybeOf(view);
    return !scope || scope->oneColumn;
}

// ---- Parts ---------------------------------------------------------------------------

namespace desktop_home {

namespace {

// The stand-in list with the side folder bar at its left edge while the home gives it room.
class PlainListColumn final : public QWidget {
public:
    // The folder bar's tabs are read from the folders provider once, here; later folder changes do
    // not rebuild them in this class.
    PlainListColumn(prov::Container& container, DesktopParts::ListContext context, QWidget* parent)
        : QWidget(parent), container_(container), context_(std::move(context)) {
        list_ = new PlainChatList(container_, this);
        scroll_bars::style(list_);
        bar_ = new FolderBar({}, this);
        fillBar();
    }

protected:
    // DesktopHome::relayout sets the dynamic property "sideFolderBar", which arrives here as
    // DynamicPropertyChange; the geometry is redone at once since no resize may follow.
    // resizeEvent ignores its argument, so passing null is fine.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::DynamicPropertyChange) resizeEvent(nullptr);
        return QWidget::event(e);
    }
    // Without the side bar, the bar gets zero width and is hidden, and the list takes the full
    // width.
    void resizeEvent(QResizeEvent*) override {
        const bool side = property("sideFolderBar").toBool();
        const int bar = side ? ui_scale::pxi(folder_bar::kWidth) : 0;
        bar_->setVisible(side);
        bar_->setGeometry(0, 0, bar, height());
        list_->setGeometry(bar, 0, width() - bar, height());
    }

private:
    // The first tab is "all" with an empty name, then one tab per folder; a folder with an empty
    // name is labelled by its id. "all" starts selected, and the bar's menu and edit actions come
    // from the list context.
    void fillBar() {
        const ChatFolders folders = container_.read(providers::foldersProvider);
        FolderBar::Options options;
        options.tabs.append({u"all"_s, QString()});
        for (const auto& folder : folders.folders)
            options.tabs.append({folder.id, folder.name.isEmpty() ? folder.id : folder.name});
        options.folders = folders;
        options.selected = u"all"_s;
        options.openMenu = context_.openMainMenu;
        options.edit = context_.editFolders;
        bar_->setOptions(std::move(options));
    }

    prov::Container& container_;
    DesktopParts::ListContext context_;
    PlainChatList* list_;
    FolderBar* bar_;
};

}  // namespace

// Matches the DesktopParts::chatList signature, so it can serve both as the provider's default and
// as DesktopHome's fallback.
QWidget* plainChatList(prov::Container& container, const DesktopParts::ListContext& context, QWidget* parent) {
    return new PlainListColumn(container, context, parent);
}

QWidget* pendingConversation(prov::Container& container, const OpenChat& chat, QWidget* parent) {
    return new PendingConversation(container, chat, parent);
}

// The default parts set only chatList and conversation; every other part keeps its default, so
// DesktopHome skips the third column and its separator and the menu and folder actions have
// nothing extra to open.
const prov::Provider<DesktopParts> desktopPartsProvider{"desktopPartsProvider", [](prov::Ref) {
                                                            DesktopParts parts;
                                                            parts.chatList = plainChatList;
                                                            parts.conversation = pendingConversation;
                                                            return parts;
                                                        }};

}  // namespace desktop_home

// ---- NoChat --------------------------------------------------------------------------

NoChat::NoChat(QWidget* parent) : QWidget(parent) {
    setObjectName(u"no-chat"_s);
    wallpaper_ = new ChatWallpaper(this);
    // The pill starts with empty text and gets its text just below, so the same language choice is
    // used here and in changeEvent.
    pill_ = new ServicePill(QString(), std::nullopt, this);
    pill_->setObjectName(u"no-chat-pill"_s);
    static_cast<ServicePill*>(pill_)->setText(russianNear(this) ? u"Выберите, кому хотели бы написать"_s
                                                                : u"Select a chat to start messaging"_s);
}

// The pill is sized for the full width by pillSizeFor and then centred both ways; toAlignedRect
// rounds outward to whole pixels.
void NoChat::resizeEvent(QResizeEvent*) {
    wallpaper_->setGeometry(rect());
    const QSizeF size = static_cast<ServicePill*>(pill_)->pillSizeFor(width());
    pill_->setGeometry(
        QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size).toAlignedRect());
}

// The pill's text and so its size change with the language, so it is placed again right after.
void NoChat::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) {
        static_cast<ServicePill*>(pill_)->setText(russianNear(this) ? u"Выберите, кому хотели бы написать"_s
                                                                    : u"Select a chat to start messaging"_s);
        resizeEvent(nullptr);
    }
    QWidget::changeEvent(e);
}

// ---- Separator -----------------------------------------------------------------------

Separator::Separator(std::function<void(double)> moved, std::function<void()> ended, QWidget* parent)
    : QWidget(parent), moved_(std::move(moved)), ended_(std::move(ended)) {
    setObjectName(u"desktop-separator"_s);
    setCursor(Qt::SplitHCursor);
}

// Draws a 1 px (scaled) divider centred in the wider grab area, so the visible line sits on the
// column boundary while the cursor catches a broader strip.
void Separator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double line = ui_scale::px(1);
    p.fillRect(QRectF((width() - line) / 2, 0, line, height()), RavlenThemeContext::colors(this).divider);
}

// Only moves with the left button held count. The pointer is mapped into the parent's coordinates,
// so moved_ receives an x measured from the home's left edge; without a parent the global x is
// passed.
void Separator::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    dragging_ = true;
    const QWidget* row = parentWidget();
    const QPointF at = row ? row->mapFromGlobal(e->globalPosition()) : e->globalPosition();
    if (moved_) moved_(at.x());
}

// ended_ runs only after at least one drag move, so a plain click on the separator saves nothing.
void Separator::mouseReleaseEvent(QMouseEvent*) {
    if (!std::exchange(dragging_, false)) return;
    if (ended_) ended_();
}

// ---- ChatColumn ----------------------------------------------------------------------

ChatColumn::ChatColumn(prov::Container& container, DesktopParts parts, QWidget* parent)
    : QWidget(parent), container_(container), parts_(std::move(parts)) {
    setObjectName(u"chat-column"_s);
    noChat_ = new NoChat(this);
    // The column registers itself as the pane stack before syncing, then shows whatever chat is
    // already open rather than waiting for the next change.
    container_.notifier(chat_pane::chatPaneStackProvider)->set(this);
    paneListening_ = container_.listen(chat_pane::chatPaneProvider,
                                       [this](const std::optional<OpenChat>& open) { openChanged(open); });
    openChanged(container_.read(chat_pane::chatPaneProvider));
}

ChatColumn::~ChatColumn() {
    // Listening stops first so that no pane change during teardown calls openChanged on a
    // half-destroyed column.
    paneListening_.cancel();
    replacing_ = true;  // the pages go with the column, not because their chat is gone
    if (!container_.isDisposed()) {
        auto holder = container_.notifier(chat_pane::chatPaneStackProvider);
        // The holder is cleared only if it still points at this column, so a newer column that
        // registered since is left in place.
        if (holder->stack() == this) holder->set(nullptr);
    }
    // Now, while the column still is one: the page's destroyed handler reads it.
    delete page_.data();
}

// scopeChanged is emitted only on a real change, so listeners do not redo work on every relayout.
void ChatColumn::setScope(const DesktopColumnScope& scope) {
    if (scope == scope_) return;
    scope_ = scope;
    Q_EMIT scopeChanged();
}

void ChatColumn::openChanged(const std::optional<OpenChat>& open) {
    // With no open chat, any page goes, including a section shown through showSection, and the "no
    // chat" view below shows again.
    if (!open) {
        if (page_) setPage(nullptr, std::nullopt);
        return;
    }
    // The same chat again keeps its conversation as it is.
    if (pageChat_ == open->chatId && page_) return;
    // With no conversation factory, or one that returns null, setPage receives null and pageChat_
    // ends empty, so the "no chat" view stays.
    QWidget* page = parts_.conversation ? parts_.conversation(container_, *open, this) : nullptr;
    // A page without an object name gets "chat"; a name the page set itself is kept.
    if (page) page->setObjectName(page->objectName().isEmpty() ? u"chat"_s : page->objectName());
    setPage(page, open->chatId);
}

void ChatColumn::showSection(const PageBuilder& build) {
    // Sections carry no chat id, so their later destruction never closes the chat pane; a null
    // builder just clears the page.
    setPage(build ? build(this) : nullptr, std::nullopt);
}

bool ChatColumn::pop() {
    // An open chat is closed through the pane provider, whose change then reaches openChanged and
    // drops the page. Only with no chat open is a section removed directly; false means there was
    // nothing to pop.
    if (pageChat_ || container_.read(chat_pane::chatPaneProvider)) {
        container_.notifier(chat_pane::chatPaneProvider)->close();
        return true;
    }
    if (!page_) return false;
    setPage(nullptr, std::nullopt);
    return true;
}

// replacing_ is true while the old page is deleted so that its destroyed handler does nothing;
// deleting a null QPointer target is a no-op. A new page is raised over the "no chat" view and
// covers the whole column.
void ChatColumn::setPage(QWidget* page, std::optional<QString> chatId) {
    replacing_ = true;
    delete page_.data();
    replacing_ = false;
    page_ = page;
    pageChat_ = page ? chatId : std::nullopt;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
        page->raise();
        if (pageChat_) {
            // A conversation that closes itself (its chat is gone, a back step) clears the pane.
            connect(page, &QObject::destroyed, this, [this, id = *pageChat_] {
                if (replacing_) return;
                page_ = nullptr;  // it is going already
                pageChat_.reset();
                const auto open = container_.read(chat_pane::chatPaneProvider);
                // The pane is closed only if it still shows this page's chat, so a page that dies
                // after another chat was opened leaves the pane alone.
                if (open && open->chatId == id) container_.notifier(chat_pane::chatPaneProvider)->close();
            });
        }
    }
}

// The "no chat" view and the page both always cover the whole column; the page simply sits on top.
void ChatColumn::resizeEvent(QResizeEvent*) {
    noChat_->setGeometry(rect());
    if (page_) page_->setGeometry(rect());
}

// ---- DesktopHome ---------------------------------------------------------------------

DesktopHome::DesktopHome(prov::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), parts_(container.read(desktop_home::desktopPartsProvider)) {
    setObjectName(u"desktop-home"_s);
    // Pages opened in the pane find their services through the scope.
    ContainerScope::attach(this, &container_);
    if (!parts_.chatList) parts_.chatList = desktop_home::plainChatList;
    if (!parts_.conversation) parts_.conversation = desktop_home::pendingConversation;
    DesktopParts::ListContext context;
    context.openMainMenu = [this] { main_menu::showMainMenu(this, container_, parts_.menu); };
    context.editFolders = [this] {
        if (parts_.folders) chat_pane::openSection(this, container_, parts_.folders);
    };
    chat_ = new ChatColumn(container_, parts_, this);
    list_ = parts_.chatList(container_, context, this);
    list_->setParent(this);
    // The separator reports device pixels; dividing by the scale factor turns them into the
    // unscaled units columns::layoutFor works in.
    listSeparator_ = new Separator([this](double x) { dragList(x / ui_scale::factor()); }, [this] { endDrag(); }, this);
    // The third column and its separator exist only when the parts supply a builder; otherwise
    // third_ and thirdSeparator_ stay null and relayout skips them.
    if (parts_.thirdColumn) {
        third_ = parts_.thirdColumn(container_, this);
        third_->setParent(this);
        third_->setObjectName(u"third-column"_s);
        thirdSeparator_ =
            new Separator([this](double x) { dragThird(x / ui_scale::factor()); }, [this] { endDrag(); }, this);
        thirdSeparator_->setObjectName(u"third-separator"_s);
    }
    connecting_ = new DesktopConnecting(container_, parts_.connecting, this);
    // The selector narrows the settings to the three values that shape the columns, so only those
    // three feed relayout.
    const auto columnSettings = [](const AppSettings& s) {
        return std::tuple(s.desktopListRatio, s.tabbedSection, s.thirdColumnWidth);
    };
    listening_.push_back(
        container_.listen(app_settings::settingsProvider.select(columnSettings), [this](const auto&) { relayout(); }));
    listening_.push_back(container_.listen(chat_pane::chatPaneProvider, [this](const auto&) { relayout(); }));
    listening_.push_back(container_.listen(tabbed_section::composeTargetProvider, [this](const auto&) { relayout(); }));
    // Only whether any folders exist matters to the layout, not their names or order.
    listening_.push_back(
        container_.listen(providers::foldersProvider.select([](const ChatFolders& f) { return f.folders.isEmpty(); }),
                          [this](const bool&) { relayout(); }));
    // The first layout runs here, before any event, so the children have geometry from the start.
    relayout();
}

DesktopHome::~DesktopHome() {
    // Listenings are dropped first so that no update calls relayout while the children are being
    // destroyed.
    listening_.clear();
    // Opening a chat pushes pages again once the columns are gone.
    if (!container_.isDisposed()) container_.notifier(chat_pane::chatPaneActiveProvider)->set(false);
}

void DesktopHome::showEvent(QShowEvent*) {
    // Each time the home is shown, the pane is marked active again.
    container_.notifier(chat_pane::chatPaneActiveProvider)->set(true);
}

void DesktopHome::resizeEvent(QResizeEvent*) {
    relayout();
}

bool DesktopHome::event(QEvent* e) {
    // The connecting pill asks for its new size as it grows and slides.
    if (e->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(e);
}

void DesktopHome::dragList(double x) {
    // The ratio is computed over the columns area, so the side folder bar's width is subtracted
    // from the pointer's x first. The value lives in draggedRatio_ until endDrag, and relayout
    // prefers it to the saved setting.
    const double offset = layout_.sideFolderBar ? columns::kSideFolderBar : 0;
    draggedRatio_ = columns::ratioAfterDrag(x - offset, layout_.columnsWidth);
    relayout();
}

void DesktopHome::dragThird(double x) {
    // The third column's width is the distance from the pointer to the right edge: in a 1200-unit
    // window a pointer at 900 passes 300 to thirdColumnWidthFor.
    draggedThird_ = columns::thirdColumnWidthFor(width() / ui_scale::factor() - x);
    relayout();
}

// std::exchange clears each dragged value as it is saved, so after this relayout reads the
// settings, which now hold the same value; a value that was never dragged is not written.
void DesktopHome::endDrag() {
    auto controller = container_.notifier(app_settings::settingsProvider);
    if (const auto ratio = std::exchange(draggedRatio_, std::nullopt)) controller->setDesktopListRatio(*ratio);
    if (const auto third = std::exchange(draggedThird_, std::nullopt)) controller->setThirdColumn({.width = *third});
    relayout();
}

// All sizes are computed in unscaled units (widget width divided by the factor) and turned back
// into device pixels only when placing widgets.
void DesktopHome::relayout() {
    const double f = ui_scale::factor();
    const AppSettings settings = container_.read(app_settings::settingsProvider);
    const auto open = container_.read(chat_pane::chatPaneProvider);
    // A target supplied by the parts takes precedence over the tabbed-section compose target
    // provider.
    const auto target = [&]() -> std::optional<QString> {
        if (parts_.composeTargetChat) return parts_.composeTargetChat();
        const auto& t = container_.read(tabbed_section::composeTargetProvider);
        return t ? std::optional(t->chatId) : std::nullopt;
    }();
    columns::LayoutInputs in;
    in.width = width() / f;
    in.hasFolders = !container_.read(providers::foldersProvider).folders.isEmpty();
    // The tabbed section counts only when a third column was built to hold it.
    in.tabbedSection = settings.tabbedSection && third_;
    in.chatOpen = open.has_value();
    in.composeTargetIsOpenChat = open && target && *target == open->chatId;
    in.listRatio = draggedRatio_.value_or(settings.desktopListRatio);
    in.thirdWidth = draggedThird_.value_or(settings.thirdColumnWidth);
    const auto layout = columns::layoutFor(in);
    // The property is written only when the side-bar choice changes, or on the first run when it
    // is not yet set, because each write posts a DynamicPropertyChange that makes the list lay
    // itself out again.
    if (layout.sideFolderBar != layout_.sideFolderBar || !list_->property("sideFolderBar").isValid())
        list_->setProperty("sideFolderBar", layout.sideFolderBar);
    layout_ = layout;
    const int h = height();
    // Rounds to whole device pixels: a list width of 301 units at factor 1.5 gives 451.5, which
    // std::round makes 452.
    const auto px = [f](double v) { return int(std::round(v * f)); };
    const int listW = px(layout.listWidth);
    // Each separator is a 6-unit strip centred on its column boundary: with the list at 400 px and
    // factor 1, it spans 397 to 403.
    const int grab = px(6);
    // In one-column mode the list and the chat column overlap across the full area, and the
    // layout's show flags choose which is visible.
    if (layout.mode == columns::Mode::one) {
        list_->setGeometry(0, 0, width(), h);
        chat_->setGeometry(0, 0, width(), h);
        list_->setVisible(layout.showList);
        chat_->setVisible(layout.showChat);
        listSeparator_->hide();
    } else {
        list_->setGeometry(0, 0, listW, h);
        list_->show();
        chat_->show();
        const int thirdW = layout.mode == columns::Mode::three ? px(layout.thirdWidth) : 0;
        // The chat column takes whatever width remains between the list and the third column,
        // which is zero wide outside three-column mode.
        chat_->setGeometry(listW, 0, width() - listW - thirdW, h);
        listSeparator_->setGeometry(listW - grab / 2, 0, grab, h);
        listSeparator_->show();
        listSeparator_->raise();
    }
    const bool three = layout.mode == columns::Mode::three;
    if (third_) {
        third_->setVisible(three);
        thirdSeparator_->setVisible(three);
        if (three) {
            const int thirdW = px(layout.thirdWidth);
            third_->setGeometry(width() - thirdW, 0, thirdW, h);
            thirdSeparator_->setGeometry(width() - thirdW - grab / 2, 0, grab, h);
            thirdSeparator_->raise();
        }
    }
    // The scope tells pages inside the column whether they are in one-column mode, the columns
    // width and whether a third column is shown.
    chat_->setScope({layout.mode == columns::Mode::one, layout.columnsWidth, three});
    // The connecting pill stands over the list's bottom edge.
    const QSize pill = connecting_->sizeHint();
    const int left = layout.sideFolderBar ? px(columns::kSideFolderBar) : 0;
    // The pill starts after the side folder bar and is never wider than the list's remaining
    // width, nor negative; it hugs the bottom edge at its hinted height.
    connecting_->setGeometry(left, h - pill.height(), std::max(0, std::min(pill.width(), listW - left)), pill.height());
    // The pill follows the list's visibility, so in one-column mode it hides while a chat fills
    // the view.
    connecting_->setVisible(list_->isVisible());
    connecting_->raise();
    // Last, as the window may change size (and this view lay out again) in answer.
    // Before it shows, a home (built anew at another interface scale) finds the window as
    // the column left it.
    if (three != thirdShown_) {
        thirdShown_ = three;
        if (isVisible() && parts_.thirdColumnShown) parts_.thirdColumnShown(this, three, layout.columnsWidth);
    }
}
