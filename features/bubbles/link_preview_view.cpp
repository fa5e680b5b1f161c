/*
 * Keeps link previews and their decoded pictures for the application's life, builds a bubble's
 * preview block input, and turns a tap on a preview into an open or a question. LinkPreviews
 * answers from its caches at once. For an unknown address it starts one detached request, whose
 * result lands in the cache and wakes the listeners. The shared alive flag lets those requests end
 * quietly once the object is gone. The provider wires the loaders to the chat service and the
 * photo policy to the Wi-Fi auto-download rule. previewOpen decides between opening and asking,
 * and openPreview carries that out through the host and the opener.
 */
#include "features/bubbles/link_preview_view.h"

#include "data/providers/providers.h"
#include "data/providers/settings_controller.h"
#include "features/bubbles/chat_pane_state.h"
#include "platform/async/detach.h"
#include "widgets/boxed_image.h"
#include "widgets/message_copy.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Decoded pictures kept in memory; the media service keeps the files on disk besides.
constexpr qsizetype kPictureBytes = 64 * 1024 * 1024;
// No preview shows a picture larger than this in physical pixels.
constexpr QSize kPictureBox(1024, 1024);

QUrl comparable(const QString& link) {
    return QUrl(link.trimmed()).adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
}

}  // namespace

// The picture cache weighs each image by its decoded bytes, so about 64 MiB of pictures stay in
// memory and the least recently used are dropped beyond that.
LinkPreviews::LinkPreviews(Loaders loaders) : loaders_(std::move(loaders)), pictures_(kPictureBytes) {}

// Running coroutines hold their own copy of this flag and stop at their next check once it is
// false.
LinkPreviews::~LinkPreviews() {
    *alive_ = false;
}

std::optional<LinkPreview> LinkPreviews::preview(const QString& url) {
    if (const auto it = previews_.constFind(url); it != previews_.constEnd()) return *it;
    // asked_ keeps an address from being requested twice while its answer is pending. previews_
    // also stores a none, so a failed or empty preview is never requested again.
    if (!asked_.contains(url) && loaders_.preview) {
        asked_.insert(url);
        async::detach(askPreview(url));
    }
    return previews_.value(url);  // a cached answer may have come at once
}

std::optional<QImage> LinkPreviews::picture(const QString& uri) {
    if (const QImage* image = pictures_.object(uri)) return *image;
    // A URI still in loading_ returns none without a new request, and this includes a URI that
    // failed.
    if (loading_.contains(uri) || !loaders_.picture) return std::nullopt;
    // Without a policy function photos load. A refusal does not mark the URI, so a later call can
    // still start it once the setting allows photos.
    if (loaders_.photosAllowed && !loaders_.photosAllowed()) return std::nullopt;
    loading_.insert(uri);
    async::detach(loadPicture(uri));
    return std::nullopt;  // decoding on a worker always takes a turn of the event loop
}

// Ids start at 1 and only grow, so an old id passed to unlisten never removes a newer listener.
int LinkPreviews::listen(std::function<void()> onChange) {
    listeners_.emplace(++nextId_, std::move(onChange));
    return nextId_;
}

void LinkPreviews::unlisten(int id) {
    listeners_.erase(id);
}

QCoro::Task<void> LinkPreviews::askPreview(QString url) {
    // Copied before the first suspension, because the coroutine may resume after the LinkPreviews
    // is destroyed.
    const auto alive = alive_;
    std::optional<LinkPreview> answer;
    try {
        answer = co_await loaders_.preview(url);
    } catch (...) {
        answer.reset();  // kept as none: a preview that failed is not asked again
    }
    if (!*alive) co_return;
    previews_.insert(url, std::move(answer));
    // Only a real preview wakes listeners; a stored none stops later requests but changes nothing
    // shown.
    if (previews_.value(url)) notify();
}

QCoro::Task<void> LinkPreviews::loadPicture(QString uri) {
    const auto alive = alive_;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await loaders_.picture(uri);
    } catch (...) {
        bytes.reset();
    }
    if (!*alive || !bytes || bytes->isEmpty()) co_return;  // stays in loading_: a failed picture is not asked again
    // Decoded once, on a worker: every bubble built again afterwards only copies the image.
    auto decoding = boxed_image::decode(std::move(*bytes), kPictureBox, false);
    // The decode runs on a worker. The object may be destroyed meanwhile, so alive is checked
    // again.
    const QImage image = co_await std::move(decoding);
    if (!*alive || image.isNull()) co_return;
    loading_.remove(uri);
    // The cost is the decoded size, never below 1.
    pictures_.insert(uri, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    notify();
}

void LinkPreviews::notify() {
    // A listener may destroy this object, and the alive copy then ends the loop. The contains
    // check skips a listener removed earlier in the same round.
    const auto alive = alive_;
    const auto listeners = listeners_;  // a listener may stop listening meanwhile
    for (const auto& [id, f] : listeners) {
        if (!*alive) return;
        if (listeners_.contains(id)) f();
    }
}

namespace link_preview_view {

const prov::Provider<std::shared_ptr<LinkPreviews>> linkPreviewsProvider{
    "linkPreviewsProvider", [](prov::Ref ref) {
        auto service = ref.watch(providers::chatServiceProvider);
        // Held weakly, so the loaders do not keep the settings alive. The rule is read on every
        // call, so a changed setting applies to the next picture asked for.
        std::weak_ptr<SettingsController> settings;
        try {
            settings = ref.notifier(app_settings::settingsProvider);
        } catch (...) {
            settings.reset();  // no settings: photos load
        }
        LinkPreviews::Loaders l;
        l.preview = [service](QString url) { return service->linkPreview(std::move(url)); };
        l.picture = [service](QString uri) { return service->loadMedia(std::move(uri)); };
        // The desktop look has no mobile data: the Wi-Fi rule holds.
        l.photosAllowed = [settings] {
            const auto s = settings.lock();
            if (!s) return true;
            const AutoDownloadRule& rule = s->state().autoDownload.ruleFor(NetworkKind::wifi);
            return rule.enabled && rule.photos;
        };
        return std::make_shared<LinkPreviews>(std::move(l));
    }};

// The message's own preview wins even when the message has a link. A missing lookup function gives
// none.
std::optional<LinkPreview> shownLinkPreview(const LinkPreview* own, const std::optional<QString>& link,
                                            const std::function<std::optional<LinkPreview>(const QString&)>& known) {
    if (own) return *own;
    if (link && known) return known(*link);
    return std::nullopt;
}

// Outgoing bubbles use their text colour for both the accent and the text. Incoming ones take the
// quote-name colour as the accent.
Colors colorsOf(const RavlenColors& c, bool own) {
    if (own) return {c.bubbleOutText, c.bubbleOutQuoteFill, c.bubbleOutText};
    return {c.bubbleInQuoteName, c.bubbleInQuoteFill, c.bubbleInText};
}

preview_block::Input blockInput(const LinkPreview& preview, const Colors& colors, std::optional<QImage> picture,
                                std::optional<double> fontSize) {
    preview_block::Input in;
    in.site = preview.site();
    in.title = preview.title;
    in.text = preview.description;
    in.textLines = 6;
    in.picture = std::move(picture);
    // Set only when both dimensions are known; otherwise the block's ratio falls back to 16:9.
    if (preview.imageWidth && preview.imageHeight) in.pictureSize = QSize(*preview.imageWidth, *preview.imageHeight);
    in.smallPicture = preview.smallImage();
    in.video = preview.isVideo;
    in.duration = preview.videoDuration;
    in.fontSize = fontSize;
    // A preview that will show a large picture keeps its width while the picture loads.
    in.fullWidth = preview.image && !preview.smallImage();
    in.accent = colors.accent;
    in.background = colors.background;
    in.textColor = colors.text;
    return in;
}

PreviewOpen previewOpen(const QString& matchedUrl, const ChatMessage& message) {
    const QUrl url(matchedUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return {};
    const QUrl wanted = comparable(matchedUrl);
    bool inText = message.previewLink && comparable(*message.previewLink) == wanted;
    if (!inText && message.kind == MessageKind::text) {
        const message_html::LinkRules rules{true, false};
        for (const auto& run : message_copy::messageRuns(message.text, message.formattedText, rules))
            if (run.style.link && comparable(*run.style.link) == wanted) {
                inText = true;
                break;
            }
    }
    // The url returned is the parsed, trimmed address, not the raw match.
    return {inText ? PreviewOpen::Step::open : PreviewOpen::Step::ask, url.toString(), url.host()};
}

ConfirmAsk openQuestion(const PreviewOpen& open, bool russian) {
    ConfirmAsk ask;
    ask.action = russian ? u"Открыть"_s : u"Open"_s;
    ask.question = russian ? u"Открыть эту ссылку?"_s : u"Open this link?"_s;
    // The host comes first and a blank line separates it from the full address, so the host is
    // read before a long path.
    ask.detail = open.host + u"\n\n"_s + open.url;
    ask.key = u"open-link"_s;
    return ask;
}

QCoro::Task<void> openPreview(PreviewOpen open, ChatScreenHost& host, std::shared_ptr<LinkOpener> opener, bool russian,
                              std::shared_ptr<bool> alive) {
    // Step::nothing or a missing opener ends the coroutine without asking anything.
    if (open.step == PreviewOpen::Step::nothing || !opener) co_return;
    if (open.step == PreviewOpen::Step::ask) {
        const bool yes = co_await host.confirm(openQuestion(open, russian));
        if (!*alive || !yes) co_return;
    }
    // The opener is called even when no question was asked. The failure snack shows only while the
    // screen is still alive.
    if (!opener->open(QUrl(open.url)) && *alive)
        host.showSnack(russian ? u"Не удалось открыть ссылку"_s : u"Could not open the link"_s);
}

}  // namespace link_preview_view
