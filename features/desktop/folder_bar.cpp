#include "features/desktop/folder_bar.h"

#include "l10n/localization_scope.h"
#include "theme/theme_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/text_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace folder_bar {

QString folderIcon(const std::optional<ChatFolder>& folder, bool selected) {
    const auto pick = [selected](const QString& filled, const QString& outlined) {
        return selected ? filled : outlined;
    };
    if (!folder) return pick(u"forum"_s, u"forum_outlined"_s);
    if (!folder->chats.isEmpty() || !folder->excludedChats.isEmpty()) return pick(u"folder"_s, u"folder_outlined"_s);
    if (folder->exclude.contains(FolderExclusion::read))
        return pick(u"mark_chat_unread"_s, u"mark_chat_unread_outlined"_s);
    if (folder->exclude.contains(FolderExclusion::muted)) return pick(u"notifications"_s, u"notifications_none"_s);
    const auto& types = folder->include;
    const bool people = std::all_of(types.begin(), types.end(), [](FolderChatType t) {
        return t == FolderChatType::contacts || t == FolderChatType::nonContacts || t == FolderChatType::bots;
    });
    if (!types.empty() && people &&
        (types.contains(FolderChatType::contacts) || types.contains(FolderChatType::nonContacts)))
        return pick(u"person"_s, u"person_outline"_s);
    if (types.size() == 1) {
        switch (*types.begin()) {
        case FolderChatType::groups: return pick(u"group"_s, u"group_outlined"_s);
        case FolderChatType::bots: return pick(u"smart_toy"_s, u"smart_toy_outlined"_s);
        case FolderChatType::telegram: return pick(u"send"_s, u"send_outlined"_s);
        case FolderChatType::whatsapp: return pick(u"chat"_s, u"chat_outlined"_s);
        case FolderChatType::instagram: return pick(u"photo_camera"_s, u"photo_camera_outlined"_s);
        case FolderChatType::ravlen: return pick(u"folder"_s, u"folder_outlined"_s);
        default: break;
        }
    }
    return pick(u"folder"_s, u"folder_outlined"_s);
}

QString labelOf(const Tab& tab, bool russian) {
    if (tab.id == u"all"_s) return russian ? u"Все чаты"_s : u"All chats"_s;
    return tab.title;
}

std::optional<ChatFolder> folderOf(const ChatFolders& folders, const QString& tabId) {
    if (tabId == u"all"_s) return std::nullopt;
    for (const auto& folder : folders.folders)
        if (folder.id == tabId) return folder;
    return std::nullopt;
}

}  // namespace folder_bar

namespace {

bool russianNear(const QWidget* view) {
    try {
        return l10n::of(view).isRussian();
    } catch (const std::logic_error&) {
        return false;
    }
}

TextBlock labelBlock(const QWidget* view, const QString& label, double width) {
    const auto style = RavlenThemeContext::textStyles(view).filterTab.withSize(11);
    return TextBlock(
        {.text = label, .font = text_layout::fontOf(style), .width = width, .maxLines = 3, .align = Qt::AlignHCenter});
}

// The round menu button of the bar: three lines in the desktop header's icon colours.
class MenuButton final : public QWidget {
public:
    MenuButton(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
        setObjectName(u"desktop-menu"_s);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(russianNear(this) ? u"Открыть меню навигации"_s : u"Open navigation menu"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& colors = RavlenThemeContext::colors(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.headerButtonOverlay);
            p.drawEllipse(circle);
        }
        glyph_icons::paintMaterialIcon(p, u"menu"_s, QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24),
                                       colors.folderIcon);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_) onClick_();
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

FolderButton::FolderButton(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setCursor(Qt::PointingHandCursor);
}

int FolderButton::heightForWidth(int width) const {
    const TextBlock label = labelBlock(this, options_.label, width - 12);
    return std::max(62, int(std::ceil(40 + label.size().height() + 7)));
}

QSize FolderButton::sizeHint() const {
    return QSize(int(folder_bar::kWidth), heightForWidth(int(folder_bar::kWidth)));
}

void FolderButton::paintEvent(QPaintEvent*) {
    const auto& colors = RavlenThemeContext::colors(this);
    const bool selected = options_.selected;
    const QColor background = selected ? colors.folderSelectedFill : colors.folderBarFill;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), background);
    if (pressed_) p.fillRect(rect(), colors.splash);
    glyph_icons::paintMaterialIcon(p, options_.icon, QRectF(18 + 4, 6 + 4, 28, 28),
                                   selected ? colors.folderIconSelected : colors.folderIcon);
    const TextBlock label = labelBlock(this, options_.label, width() - 12);
    label.draw(p, QPointF(6, 40), selected ? colors.folderLabelSelected : colors.folderIcon);
    if (options_.unread > 0) {
        const auto style = RavlenThemeContext::textStyles(this).badge;
        const QString text = QString::number(options_.unread);
        const TextBlock digits({.text = text, .font = text_layout::fontOf(style)});
        const double w = std::max(17.0, digits.size().width() + 8);
        const QRectF pill(39, 7, w, 17);
        QPainterPath border;
        border.addRoundedRect(pill.adjusted(-2, -2, 2, 2), 10.5, 10.5);
        p.fillPath(border, background);  // so the counter looks cut out of the icon
        QPainterPath fill;
        fill.addRoundedRect(pill, 8.5, 8.5);
        p.fillPath(fill, options_.allMuted ? colors.mutedBadgeFill : colors.folderBadgeFill);
        digits.draw(
            p, QPointF(pill.center().x() - digits.size().width() / 2, pill.center().y() - digits.size().height() / 2),
            colors.badgeText);
    }
}

void FolderButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    }
}

void FolderButton::mouseReleaseEvent(QMouseEvent* e) {
    const bool inside = rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) {
        pressed_ = false;
        update();
        if (inside && options_.onClick) options_.onClick();
    } else if (e->button() == Qt::RightButton && inside && options_.onSecondaryClick) {
        options_.onSecondaryClick(e->globalPosition().toPoint());
    }
}

FolderBar::FolderBar(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"folder-bar"_s);
    menu_ = new MenuButton(
        [this] {
            if (options_.openMenu) options_.openMenu();
        },
        this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    rebuild();
}

void FolderBar::setOptions(Options options) {
    options_ = std::move(options);
    rebuild();
}

void FolderBar::rebuild() {
    const bool russian = russianNear(this);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& tab : options_.tabs) {
        const bool selected = tab.id == options_.selected;
        auto* button =
            new FolderButton({.label = folder_bar::labelOf(tab, russian),
                              .icon = folder_bar::folderIcon(folder_bar::folderOf(options_.folders, tab.id), selected),
                              .unread = tab.unread,
                              .allMuted = tab.allMuted,
                              .selected = selected,
                              .onClick =
                                  [this, id = tab.id] {
                                      if (options_.select) options_.select(id);
                                  },
                              .onSecondaryClick =
                                  [this, tab](QPoint at) {
                                      if (options_.tabMenu) options_.tabMenu(tab, at);
                                  }},
                             list);
        button->setObjectName(u"folder-"_s + tab.id);
        column->addWidget(button);
    }
    auto* edit = new FolderButton({.label = russian ? u"Ред."_s : u"Edit"_s,
                                   .icon = u"tune"_s,
                                   .onClick =
                                       [this] {
                                           if (options_.edit) options_.edit();
                                       }},
                                  list);
    edit->setObjectName(u"folder-edit"_s);
    column->addWidget(edit);
    column->addStretch(1);
    delete scroll_->takeWidget();
    scroll_->setWidget(list);
    // The scrolling list in the bar's own colour, down to the bar's end.
    QPalette palette = list->palette();
    if (ThemeScope::nearest(this)) palette.setColor(QPalette::Window, RavlenThemeContext::colors(this).folderBarFill);
    list->setPalette(palette);
    list->setAutoFillBackground(true);
    scroll_->viewport()->setPalette(palette);
}

QSize FolderBar::sizeHint() const {
    return QSize(int(folder_bar::kWidth), 400);
}

void FolderBar::resizeEvent(QResizeEvent*) {
    menu_->setGeometry(0, 0, width(), 54);
    scroll_->setGeometry(0, 54, width(), height() - 54);
}

void FolderBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), RavlenThemeContext::colors(this).folderBarFill);
}

void FolderBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::PaletteChange) rebuild();
    QWidget::changeEvent(e);
}
