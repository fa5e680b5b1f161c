#pragma once

// The sponsored message of a Telegram channel, as a card under the newest message: the
// sponsor's title, text and picture in a preview block and a button. It counts as seen once
// wholly inside the part of the list the user can see (not behind the input bar), reports a
// click before opening the sponsor's link, and offers the advertiser's details and a report.

#include "data/model/models.h"
#include "data/model/service_records.h"
#include "features/bubbles/preview_block.h"
#include "platform/async/stream.h"

#include <QDialog>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct RavlenColors;

enum class AdMenu { sponsor, about, report };

namespace sponsored_cell {

// Only Telegram chats carry sponsored messages; other chats get no footer at all.
bool carriesAds(const std::optional<ChatSummary>& summary);
// Available width − 50, within 0..270.
double sponsoredCellWidth(double available);
// The name colour at |color| of the palette, else the incoming previews' accent.
QColor accentOf(std::optional<int> color, const QList<QColor>& palette, QColor fallback);
// The button's text, upper case: the sponsor's own or "Open".
QString buttonLabel(const QString& buttonText, bool russian);
QList<AdMenu> menuEntries(const TelegramSponsored& ad, bool reportClosed);
// Both infos present, joined by an empty line.
QString sponsorText(const TelegramSponsored& ad);

// The band of the list the user sees: the list's box without what covers its edges.
struct VisibleEdges {
    double top = 0, bottom = 0;
};
VisibleEdges visibleEdges(QRectF list, double coveredTop, double coveredBottom);
// Wholly inside the band, with half a unit of tolerance; an empty box never is.
bool whollyVisible(QRectF cell, VisibleEdges edges);

// What the report steps ask of the cell's surroundings.
struct ReportHooks {
    std::function<QCoro::Task<std::optional<SponsoredReport>>(std::optional<QString> option)> report;
    // The option chosen on a sheet of the answer's options, or none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QList<std::pair<QString, QString>>)> choose;
    std::function<void(const QString&)> snack;
    std::function<void()> closeReport;  // the message can no longer be reported
    std::function<bool()> alive;
};
inline constexpr int kMaxReportRequests = 6;
// Up to six requests; the sixth answer's options are never offered, since no seventh
// request could send the choice.
QCoro::Task<void> runReport(ReportHooks hooks, bool russian);

}  // namespace sponsored_cell

// Once a visibility check finds the cell wholly in view, reports it seen, once.
class SponsoredSeen {
public:
    explicit SponsoredSeen(std::function<void()> report) : report_(std::move(report)) {}
    void check(QRectF cell, sponsored_cell::VisibleEdges edges);
    bool seen() const { return seen_; }

private:
    std::function<void()> report_;
    bool seen_ = false;
};

class SponsoredCell final : public QWidget {
public:
    struct Actions {
        std::function<void()> onOpen;  // a tap anywhere
        std::function<void(QPoint global)> onMenu;
        std::function<void()> onNote;  // "what's this?"
    };
    SponsoredCell(TelegramSponsored ad, Actions actions, QWidget* parent = nullptr);

    const TelegramSponsored& ad() const { return ad_; }
    void setPhoto(std::optional<QByteArray> bytes);
    void setReportClosed();
    bool reportClosed() const { return reportClosed_; }
    // Lays the card out for a list of `available` width; the height it takes with its margins.
    int layOutFor(double available);
    QSize sizeHint() const override;
    // The card, without the outer margins, in the cell's coordinates.
    QRectF cardBox() const;
    std::optional<QPoint> pressedAt() const { return pressedAt_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void build();

    TelegramSponsored ad_;
    Actions actions_;
    std::optional<QImage> photo_;  // decoded once, not on every build
    bool reportClosed_ = false;
    double available_ = 400;
    std::optional<PreviewBlock> block_;
    QSizeF card_;
    std::optional<QPoint> pressedAt_;
};

// The explanation of the ads: four points, "Learn More" (the ad platform's page, the sheet
// stays) and "OK".
class SponsoredAboutSheet final : public QDialog {
public:
    SponsoredAboutSheet(QWidget* context, std::function<void()> onLearnMore);
};

// One report step's options under the step's title; closes with the chosen option's id.
class SponsoredReportSheet final : public QDialog {
public:
    SponsoredReportSheet(QWidget* context, const QString& title, const QList<std::pair<QString, QString>>& options);
    QString titleText() const;
    const std::optional<QString>& chosen() const { return chosen_; }

private:
    class QLabel* title_ = nullptr;
    std::optional<QString> chosen_;
};

namespace sponsored_cell {
// Opens the sheet; completes when it closes.
QCoro::Task<void> showSponsoredAbout(QWidget* context, std::function<void()> onLearnMore);
}  // namespace sponsored_cell

class ChatScreenHost;
class LinkOpener;
class MediaService;
class SponsoredService;

// The chat's current sponsored message as a cell: nothing while there is none. Each new
// message gets a fresh cell; the cell's taps, menu and report go to the services.
class SponsoredFooter final : public QWidget {
public:
    struct Services {
        SponsoredService* sponsored = nullptr;
        MediaService* media = nullptr;  // the sponsor's picture
        ChatScreenHost* host = nullptr;
        std::shared_ptr<LinkOpener> opener;
        QString learnMoreUrl = QStringLiteral("https://ads.telegram.org");
    };
    SponsoredFooter(QString chatId, Services services, QWidget* parent = nullptr);
    ~SponsoredFooter() override;

    SponsoredCell* cell() const { return cell_; }
    // A visibility check against the visible band of the enclosing list, in this widget's coordinates.
    void checkSeen(sponsored_cell::VisibleEdges edges);
    int layOutFor(double available);
    std::function<void()> onHeight;  // the cell came, went or changed its height

private:
    void showAd(std::optional<TelegramSponsored> ad);
    QCoro::Task<void> loadPhoto(QString uri);
    QCoro::Task<void> open();
    QCoro::Task<void> menu(QPoint at);
    QCoro::Task<void> report();
    bool russian() const;

    QString chatId_;
    Services s_;
    SponsoredCell* cell_ = nullptr;
    std::unique_ptr<SponsoredSeen> seen_;
    double available_ = 400;
    async::Subscription subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
