#pragma once

// Link previews of message bubbles: which preview a message shows (the one a bridge
// delivered with it, else the homeserver's preview of its first link), the previews and
// their pictures as the application keeps them, the block inputs of a bubble's preview,
// and what a tap on a preview does.

#include "data/model/models.h"
#include "data/text/link_preview.h"
#include "features/bubbles/chat_screen_host.h"
#include "features/bubbles/preview_block.h"
#include "platform/providers/provider.h"
#include "theme/colors.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class LinkOpener;

// The previews of links and their pictures for the life of the application. Asking for one
// not known yet starts its request; listeners hear when an answer arrives.
class LinkPreviews {
public:
    struct Loaders {
        std::function<QCoro::Task<std::optional<LinkPreview>>(QString url)> preview;
        std::function<QCoro::Task<std::optional<QByteArray>>(QString uri)> picture;
        // The media policy lets photos load by themselves on the current network.
        std::function<bool()> photosAllowed;
    };
    explicit LinkPreviews(Loaders loaders);
    ~LinkPreviews();

    // None while it loads, and when the server gives nothing.
    std::optional<LinkPreview> preview(const QString& url);
    // None while it loads (and decodes), when it failed and when the policy keeps it from loading.
    std::optional<QImage> picture(const QString& uri);

    int listen(std::function<void()> onChange);
    void unlisten(int id);

private:
    QCoro::Task<void> askPreview(QString url);
    QCoro::Task<void> loadPicture(QString uri);
    void notify();

    Loaders loaders_;
    QHash<QString, std::optional<LinkPreview>> previews_;
    QSet<QString> asked_;
    QCache<QString, QImage> pictures_;
    QSet<QString> loading_;
    std::map<int, std::function<void()>> listeners_;
    int nextId_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace link_preview_view {

extern const prov::Provider<std::shared_ptr<LinkPreviews>> linkPreviewsProvider;

// The message's own (bridged) preview, else the known preview of its link, else none.
std::optional<LinkPreview> shownLinkPreview(const LinkPreview* own, const std::optional<QString>& link,
                                            const std::function<std::optional<LinkPreview>(const QString&)>& known);

struct Colors {
    QColor accent, background, text;
};
Colors colorsOf(const RavlenColors& colors, bool own);

// A bubble's preview block: six lines of description at most, the picture when loaded.
preview_block::Input blockInput(const LinkPreview& preview, const Colors& colors, std::optional<QImage> picture,
                                std::optional<double> fontSize);

// What a tap on a preview does. A bridged preview carries an address any room member may
// set: one that is not a link of the message's own text is asked about, with its host.
struct PreviewOpen {
    enum class Step { nothing, ask, open };
    Step step = Step::nothing;
    QString url;
    QString host;
    bool operator==(const PreviewOpen&) const = default;
};
PreviewOpen previewOpen(const QString& matchedUrl, const ChatMessage& message);

// The question of a tap on a preview whose address is not in the text.
ConfirmAsk openQuestion(const PreviewOpen& open, bool russian);

// Asks when needed, then hands the address to the opener; "Could not open the link" when it fails.
QCoro::Task<void> openPreview(PreviewOpen open, ChatScreenHost& host, std::shared_ptr<LinkOpener> opener, bool russian,
                              std::shared_ptr<bool> alive);

}  // namespace link_preview_view
