#include "features/bubbles/link_preview_view.h"
#include "features/message_list/message_list_view.h"
#include "features/bubbles/preview_block.h"
#include "tests/support/fake_chat_service.h"
#include "tests/widgets/widget_fixture.h"
#include "theme/theme_data.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Step = link_preview_view::PreviewOpen::Step;

namespace {

ChatMessage textMessage(QString text, std::optional<QString> html = std::nullopt) {
    ChatMessage m;
    m.id = u"$1"_s;
    m.senderId = u"@anna:x"_s;
    m.text = std::move(text);
    m.formattedText = std::move(html);
    m.time = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
    m.status = MessageStatus::read;
    m.previewLink = link_preview::firstLinkOf(m.text);
    return m;
}

QByteArray png(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

TEST(LinkPreviewOpen, AsksForAddressesTheTextDoesNotHold) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> html;
        QString matched;
        Step step;
        QString host;
    };
    const Case cases[] = {
        {"the text's own link", u"see https://a.org/x"_s, {}, u"https://a.org/x"_s, Step::open, u"a.org"_s},
        {"the same link with a trailing slash",
         u"see https://a.org/x"_s,
         {},
         u"https://a.org/x/"_s,
         Step::open,
         u"a.org"_s},
        {"an HTML link's address", u"docs"_s, u"<a href=\"https://a.org/docs\">docs</a>"_s, u"https://a.org/docs"_s,
         Step::open, u"a.org"_s},
        {"another host than the text's",
         u"see https://a.org/x"_s,
         {},
         u"https://evil.org/x"_s,
         Step::ask,
         u"evil.org"_s},
        {"no link in the text at all", u"hello"_s, {}, u"https://a.org"_s, Step::ask, u"a.org"_s},
        {"not a web address", u"hello"_s, {}, u"javascript:alert(1)"_s, Step::nothing, {}},
        {"does not parse", u"hello"_s, {}, u"https://exa mple.org/"_s, Step::nothing, {}},
        {"no host", u"hello"_s, {}, u"https:///x"_s, Step::nothing, {}},
    };
    for (const auto& c : cases) {
        const auto open = link_preview_view::previewOpen(c.matched, textMessage(c.text, c.html));
        EXPECT_EQ(open.step, c.step) << c.name;
        EXPECT_EQ(open.host, c.host) << c.name;
    }
    const auto ask = link_preview_view::openQuestion(
        link_preview_view::previewOpen(u"https://evil.org/x"_s, textMessage(u"hi"_s)), false);
    EXPECT_EQ(ask.question, u"Open this link?"_s);
    EXPECT_EQ(ask.key, u"open-link"_s);
    ASSERT_TRUE(ask.detail);
    EXPECT_TRUE(ask.detail->startsWith(u"evil.org"_s));
    EXPECT_TRUE(ask.detail->contains(u"https://evil.org/x"_s));
}

TEST(PreviewBlockRules, RatioAndDuration) {
    struct Ratio {
        std::optional<QSize> size;
        double ratio;
    };
    for (const auto& c : {Ratio{QSize(100, 800), 1}, Ratio{QSize(1600, 900), 16.0 / 9}, Ratio{QSize(4000, 100), 3},
                          Ratio{std::nullopt, 16.0 / 9}, Ratio{QSize(0, 10), 16.0 / 9}})
        EXPECT_DOUBLE_EQ(preview_block::pictureRatio(c.size), c.ratio);
    struct Length {
        int seconds;
        QString text;
    };
    for (const auto& c :
         {Length{0, u"0:00"_s}, Length{95, u"1:35"_s}, Length{3599, u"59:59"_s}, Length{3725, u"1:02:05"_s}})
        EXPECT_EQ(preview_block::durationText(std::chrono::seconds(c.seconds)), c.text);
}

TEST(PreviewBlockLayout, LinesPicturesAndWidth) {
    const ThemeData theme = theme::lightTheme(true);
    const QString tenLines = u"one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten"_s;
    struct Case {
        const char* name;
        std::optional<int> textLines;
        bool small, picture, fullWidth;
        int lines;
        bool cut;
        double width;  // -1: narrower than the room
    };
    const Case cases[] = {
        {"a message's description stops at six lines", 6, false, false, false, 6, true, -1},
        {"without a limit every line shows", std::nullopt, false, false, false, 10, false, -1},
        {"a large picture still loading keeps the width", 6, false, false, true, 6, true, 300},
        {"a small picture sits at the right", 6, true, true, false, 6, true, 300},
        {"a large picture spans the block", 6, false, true, true, 6, true, 300},
    };
    for (const auto& c : cases) {
        preview_block::Input in;
        in.site = u"a.org"_s;
        in.title = u"Title"_s;
        in.text = tenLines;
        in.textLines = c.textLines;
        in.smallPicture = c.small;
        in.fullWidth = c.fullWidth;
        if (c.picture) in.picture = QImage::fromData(png(QSize(100, 800), Qt::red));
        in.pictureSize = QSize(100, 800);
        PreviewBlock block(in, theme.textStyles, Qt::black, Qt::white);
        const QSizeF size = block.layOut(300);
        EXPECT_EQ(block.textLines(), c.lines) << c.name;
        EXPECT_EQ(block.textCut(), c.cut) << c.name;
        if (c.width < 0) EXPECT_LT(size.width(), 300) << c.name;
        else EXPECT_DOUBLE_EQ(size.width(), c.width) << c.name;
        if (c.small) {
            EXPECT_EQ(block.pictureBox(), QRectF(300 - 6 - 48, 4, 48, 48)) << c.name;
        }
        if (c.picture && !c.small) {
            // 100 × 800 is shown at the ratio 1, not 0.125.
            EXPECT_DOUBLE_EQ(block.pictureBox().width(), block.pictureBox().height()) << c.name;
            EXPECT_TRUE(block.largePicture()) << c.name;
        }
    }
}

TEST(LinkPreviews, AsksOnceAndLoadsPicturesOnlyWhenAllowed) {
    int asked = 0, loaded = 0, changes = 0;
    bool allowed = false;
    LinkPreview page;
    page.url = u"https://a.org"_s;
    page.title = u"A"_s;
    page.image = u"mxc://a/b"_s;
    LinkPreviews::Loaders l;
    l.preview = [&](QString url) -> QCoro::Task<std::optional<LinkPreview>> {
        ++asked;
        if (url == u"https://none.org") co_return std::nullopt;
        co_return LinkPreview(page);  // a copy: the task takes what it returns
    };
    l.picture = [&](QString uri) -> QCoro::Task<std::optional<QByteArray>> {
        ++loaded;
        if (uri == u"mxc://a/huge") co_return png(QSize(4000, 2000), Qt::red);
        if (uri == u"mxc://a/junk") co_return QByteArray("no picture");
        co_return png(QSize(160, 90), Qt::red);
    };
    l.photosAllowed = [&] { return allowed; };
    LinkPreviews previews(l);
    const int id = previews.listen([&] { ++changes; });
    EXPECT_EQ(previews.preview(u"https://a.org"_s), page);
    EXPECT_EQ(previews.preview(u"https://a.org"_s), page);
    EXPECT_EQ(previews.preview(u"https://none.org"_s), std::nullopt);
    EXPECT_EQ(previews.preview(u"https://none.org"_s), std::nullopt);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(changes, 1);  // only an answer with a preview changes what bubbles show

    EXPECT_EQ(previews.picture(u"mxc://a/b"_s), std::nullopt);
    EXPECT_EQ(loaded, 0);  // automatic photo download is off
    allowed = true;
    // Pictures are decoded on a worker, no larger than a preview shows them; junk stays none.
    const auto settled = [&](const QString& uri, qint64 deadlineMs = 20000) {  // a busy machine decodes slowly
        QElapsedTimer waited;
        waited.start();
        auto got = previews.picture(uri);
        while (!got && waited.elapsed() < deadlineMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            got = previews.picture(uri);
        }
        return got;
    };
    const auto picture = settled(u"mxc://a/b"_s);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(160, 90));
    EXPECT_EQ(previews.picture(u"mxc://a/b"_s), picture);
    const auto huge = settled(u"mxc://a/huge"_s);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->size(), QSize(1024, 512));
    EXPECT_EQ(settled(u"mxc://a/junk"_s, 2000), std::nullopt);
    EXPECT_EQ(loaded, 3);
    previews.unlisten(id);
}

TEST(LinkPreviewBubbles, ShowPreviewsInBothThemes) {
    for (const bool dark : {false, true}) {
        auto service = std::make_shared<testsupport::FakeChatService>();
        ManualFrameClock clock;
        QWidget root;
        widgettest::place(&root, dark);
        QList<ChatMessage> history;
        // Newest first: a video page, an article with a small picture, a bridged preview.
        ChatMessage video = textMessage(u"watch https://video.example/v/1"_s);
        video.id = u"$3"_s;
        video.isMine = true;
        video.senderId = u"@me:x"_s;
        ChatMessage article = textMessage(u"read https://news.example/story"_s);
        article.id = u"$2"_s;
        ChatMessage bridged = textMessage(u"no link here"_s);
        bridged.id = u"$1"_s;
        LinkPreview own;
        own.url = u"https://bridged.example/page"_s;
        own.siteName = u"Bridged"_s;
        own.title = u"A page from the other side"_s;
        own.description = u"Its address is not in the text."_s;
        bridged.linkPreview = std::make_shared<const LinkPreview>(own);
        history << video << article << bridged;
        service->seed(u"watchMessages"_s, u"!g:x"_s, history);
        service->alwaysReturn(u"loadOlder"_s, OlderMessages::end);

        LinkPreviews::Loaders l;
        l.preview = [](QString url) -> QCoro::Task<std::optional<LinkPreview>> {
            LinkPreview p;
            p.url = url;
            if (url.contains(u"video")) {
                p.siteName = u"Video"_s;
                p.title = u"A clip"_s;
                p.image = u"mxc://v/1"_s;
                p.imageWidth = 1280;
                p.imageHeight = 720;
                p.isVideo = true;
                p.videoDuration = std::chrono::seconds(95);
            } else {
                p.title = u"An article with a long title that wraps"_s;
                p.description = u"What the page says about itself, over a line or two of text."_s;
                p.image = u"mxc://n/1"_s;
                p.type = u"article"_s;
            }
            co_return p;
        };
        l.picture = [](QString uri) -> QCoro::Task<std::optional<QByteArray>> {
            co_return png(QSize(160, 90), uri.contains(u"v/") ? QColor(0x4a7bd0) : QColor(0xd08a4a));
        };
        auto previews = std::make_shared<LinkPreviews>(l);
        MessageListView view(u"!g:x"_s, service, &root, &clock);
        view.setLinkPreviews(previews);
        root.resize(560, 700);
        view.resize(560, 700);
        root.show();
        clock.pump(100);
        ASSERT_TRUE(view.state().visible());
        int withPreview = 0;
        for (const auto& row : view.state().rows()) {
            const ChatItem& item = view.state().shown()[row.index];
            if (item.message && view.bubbles().of(view, item).preview()) ++withPreview;
        }
        EXPECT_EQ(withPreview, 3);
        const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
        QDir().mkpath(folder);
        EXPECT_TRUE(view.grab().toImage().save(folder + (dark ? u"/previews-dark.png"_s : u"/previews-light.png"_s)));
    }
}
