/*
 * Drives the message composer's widgets over a fake chat service and checks what leaves the
 * composer. ComposerFixture places a MessageComposer in a themed root, points every service slot
 * at the same FakeChatService and a ScriptedRecorder, and types into the field with simulated
 * keys. Tests read the fake's recorded calls, such as sendText, editText, sendImage, sendVoice,
 * setTyping and setDraft, along with the composer's notices and model state. Pure helpers for the
 * send slot, mention panel, keyboard room, keyboard check and drop zones are checked by value. The
 * last test saves screenshots in light and dark themes into the build's shots folder.
 */
#include "features/composer/chat_drop_area.h"
#include "features/composer/composer_views.h"
#include "features/composer/keyboard_room.h"
#include "features/composer/mention_panel.h"
#include "features/composer/message_composer.h"
#include "features/composer/message_field.h"
#include "features/composer/message_input.h"
#include "features/composer/read_only_bar.h"
#include "features/composer/send_slot.h"
#include "tests/support/fake_chat_service.h"
#include "tests/support/run_task.h"
#include "tests/widgets/widget_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::FakeChatService;

namespace {

StyleRange bold(int a, int b) {
    return StyleRange{StyleKind::bold, a, b, std::nullopt};
}

// Sends, timers and coroutines finish through the event loop, so tests spin for ms milliseconds in
// 5 ms slices before reading results.
void spin(int ms = 30) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A recorder whose answers the test sets.
class ScriptedRecorder final : public VoiceRecorder {
public:
    // start and stop co_return whatever the test stored in startAnswer and stopAnswer. cancelled
    // and discarded count the calls made on the recorder.
    VoiceStart startAnswer = VoiceStart::started;
    std::optional<VoiceRecording> stopAnswer;
    int cancelled = 0;
    int discarded = 0;
    QCoro::Task<VoiceStart> start() override { co_return startAnswer; }
    QCoro::Task<std::optional<VoiceRecording>> stop() override { co_return stopAnswer; }
    void cancel() override { ++cancelled; }
    void discard(const VoiceRecording&) override { ++discarded; }
    void openSettings() override {}
};

// One composer of one chat over the fake service, placed under a theme.
struct ComposerFixture {
    // Members are built in declaration order and destroyed in reverse. service, cache and recorder
    // therefore exist before the constructor hands them to the composer. They also outlive root,
    // whose destruction deletes its child composer.
    FakeChatService service;
    QTemporaryDir cache;
    std::shared_ptr<ScriptedRecorder> recorder = std::make_shared<ScriptedRecorder>();
    QWidget root;
    MessageComposer* composer = nullptr;

    // The composer fills the bottom 160 pixels of the 520 by 300 root. spin lets the first layout
    // and any start-up calls settle before a test begins.
    explicit ComposerFixture(bool dark = false, AppLanguage language = AppLanguage::en) {
        widgettest::place(&root, dark, language);
        root.resize(520, 300);
        ComposerServices services;
        services.sending = &service;
        services.drafts = &service;
        services.timeline = &service;
        services.media = &service;
        services.recorder = recorder;
        services.cacheFolder = cache.path();
        // Parented to root, so root deletes it. The fixture's pointer does not own it.
        composer = new MessageComposer(u"!room:x"_s, services, &root);
        composer->setGeometry(0, 300 - 160, 520, 160);
        root.show();
        spin();
    }
    MessageField* field() const { return composer->input()->field(); }
    // Keys go to the field itself, so text reaches the model through the field's own key handling,
    // as a user's typing would.
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(field(), k, mods); }
};

QString shots() {
    // The folder sits under the build directory given by RAVLEN_BUILD_DIR. mkpath creates it if it
    // is missing and succeeds if it already exists.
    const QString folder = QStringLiteral(RAVLEN_BUILD_DIR "/shots");
    QDir().mkpath(folder);
    return folder;
}

// Saves the grab as name.png in the shots folder and returns the image so the caller can check
// pixels.
QImage grabInto(QWidget& view, const QString& name) {
    const QImage image = view.grab().toImage();
    image.save(shots() + u'/' + name + u".png"_s);
    return image;
}

}  // namespace

TEST(MessageComposerView, TypedFormattedTextGoesOutWithItsRangesAndTheFieldEmpties) {
    ComposerFixture f;
    f.type(u"hello world"_s);
    EXPECT_EQ(f.composer->composer().text().text(), u"hello world"_s);
    f.composer->composer().text().setSelection({0, 5});
    f.key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(f.composer->composer().text().styles(), QList<StyleRange>{bold(0, 5)});
    // The field draws the bold run.
    EXPECT_TRUE(f.field()->document()->firstBlock().layout()->formats().size() >= 1);
    f.composer->composer().text().setSelection(TextSelection::caret(11));
    f.key(Qt::Key_Return);
    spin();
    // sendText's argument 1 is the text and argument 2 the options, whose styles must carry the
    // bold range typed before the send.
    const auto sends = f.service.callsOf(u"sendText"_s);
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].arg<QString>(1), u"hello world"_s);
    EXPECT_EQ(sends[0].arg<SendTextOptions>(2).styles, QList<StyleRange>{bold(0, 5)});
    EXPECT_EQ(f.composer->composer().text().text(), QString());
    EXPECT_EQ(f.field()->fieldText(), QString());

    // White space only: Enter sends nothing.
    f.type(u"   "_s);
    f.key(Qt::Key_Return);
    spin();
    // Still one sendText call: the spaces-only text was not sent.
    EXPECT_EQ(f.service.callsOf(u"sendText"_s).size(), 1);
    // Shift+Enter is a line break.
    f.composer->composer().text().clear();
    f.type(u"a"_s);
    f.key(Qt::Key_Return, Qt::ShiftModifier);
    f.type(u"b"_s);
    EXPECT_EQ(f.composer->composer().text().text(), u"a\nb"_s);
}

TEST(MessageComposerView, BackspaceAndUndoInTheFieldGoThroughTheModel) {
    ComposerFixture f;
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    f.composer->composer().text().setStyled(u"hi "_s + family, {bold(0, 2)});
    // One Backspace removes the whole 8-unit family emoji after "hi ", not just its last unit.
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.field()->fieldText(), u"hi "_s);
    f.composer->composer().text().setSelection({0, 2});
    f.type(u"yo"_s);
    EXPECT_EQ(f.composer->composer().text().styles(), QList<StyleRange>{});
    // Typing over the bold "hi" dropped its range, and one Ctrl+Z brings back both the text and
    // bold(0, 2).
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.field()->fieldText(), u"hi "_s);
    EXPECT_EQ(f.composer->composer().text().styles(), QList<StyleRange>{bold(0, 2)});
}

TEST(MessageComposerView, AMentionPickedFromThePanelIsSentWithTheMessage) {
    ComposerFixture f;
    // The second argument is passed as true, and typing "@" alone later shows the everybody row
    // first.
    f.composer->setMentionCandidates({MentionCandidate{u"@anna:x"_s, u"Anna Lee"_s, u"anna"_s},
                                      MentionCandidate{u"@bob:x"_s, u"Bob"_s, std::nullopt}},
                                     true);
    f.type(u"hi @an"_s);
    ASSERT_TRUE(f.composer->mentionPanel()->isVisible());
    ASSERT_EQ(f.composer->mentionPanel()->candidates().size(), 1);
    // Tab takes the one remaining row. It inserts "@" plus the row's third field and a space, and
    // closes the panel.
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.composer->composer().text().text(), u"hi @anna "_s);
    EXPECT_FALSE(f.composer->mentionPanel()->isVisible());
    f.type(u"ok"_s);
    f.key(Qt::Key_Return);
    spin();
    const auto sends = f.service.callsOf(u"sendText"_s);
    ASSERT_EQ(sends.size(), 1);
    // The mention sent with the message carries the inserted "@anna" and the user id.
    EXPECT_EQ(sends[0].arg<SendTextOptions>(2).mentions, QList<Mention>{(Mention{u"@anna"_s, u"@anna:x"_s})});

    // Escape hides the panel for that "@" only.
    f.type(u"@"_s);
    ASSERT_TRUE(f.composer->mentionPanel()->isVisible());
    EXPECT_EQ(f.composer->mentionPanel()->candidates().first().userId, mentions::everybody);
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.composer->mentionPanel()->isVisible());
}

TEST(MessageComposerView, EditsKeepEmojiAndMentionsAndAnEmptyEditIsRefused) {
    ComposerFixture f;
    f.type(u"my draft"_s);
    ChatMessage m;
    m.id = u"$m"_s;
    m.isMine = true;
    m.text = u"hi Anna 🐱"_s;
    m.formattedText = u"hi <a href=\"https://matrix.to/#/@anna:x\">Anna</a> <img data-mx-emoticon src=\"mxc://x/cat\" "
                      u"alt=\"🐱\" title=\"🐱\" height=\"32\" width=\"32\">"_s;
    // Starting an edit sets the draft aside, shows a strip, and turns the send icon into "check".
    // The formatted body's link becomes the plain name and its emoticon image a custom emoji
    // character.
    f.composer->startEdit(m);
    ASSERT_TRUE(f.composer->input()->strip());
    EXPECT_EQ(f.composer->input()->sendButton()->iconName(), u"check"_s);
    const QString field = f.composer->composer().text().text();
    EXPECT_EQ(field, u"hi Anna "_s + QChar(0xE000));

    // Emptied: Enter is refused and the edit stays.
    f.composer->composer().text().setValue(EditingValue{u""_s, TextSelection::caret(0)});
    f.key(Qt::Key_Return);
    spin();
    EXPECT_TRUE(f.service.callsOf(u"editText"_s).isEmpty());
    EXPECT_TRUE(f.composer->target().editing);
    ASSERT_FALSE(f.composer->said().isEmpty());
    EXPECT_EQ(f.composer->said().last(), u"A message cannot be empty"_s);

    // " ok" makes the text differ from the original message, so this edit is one that gets saved.
    f.composer->composer().text().setStyled(field + u" ok"_s, {});
    f.key(Qt::Key_Return);
    spin();
    const auto edits = f.service.callsOf(u"editText"_s);
    ASSERT_EQ(edits.size(), 1);
    // editText's options are argument 4. They carry the link's mention and the emoticon's mxc,
    // both rebuilt from the edited message.
    const auto options = edits[0].arg<EditTextOptions>(4);
    EXPECT_EQ(options.mentions, QList<Mention>{(Mention{u"Anna"_s, u"@anna:x"_s})});
    ASSERT_EQ(options.emoji.size(), 1);
    EXPECT_EQ(options.emoji[0].mxc, u"mxc://x/cat"_s);
    spin();
    EXPECT_FALSE(f.composer->target().editing);
    EXPECT_EQ(f.composer->composer().text().text(), u"my draft"_s);  // the draft came back

    // An edit that changes nothing is not saved.
    f.composer->startEdit(m);
    f.key(Qt::Key_Return);
    spin();
    EXPECT_EQ(f.service.callsOf(u"editText"_s).size(), 1);
}

TEST(MessageComposerView, RepliesStripsAndAFailedSendKeepsTheText) {
    ComposerFixture f;
    ChatMessage reply;
    reply.id = u"$r"_s;
    reply.senderId = u"@anna:x"_s;
    reply.senderName = u"Anna"_s;
    reply.text = u"question?"_s;
    f.composer->setReplyTarget(reply);
    ASSERT_TRUE(f.composer->input()->strip());
    EXPECT_EQ(f.composer->input()->strip()->model().title, u"Reply to Anna"_s);
    // The fake now fails sendText with a network error. The call is still recorded, so its options
    // can be checked.
    f.service.willFail(u"sendText"_s, ChatException(ChatError::network));
    f.type(u"answer"_s);
    f.key(Qt::Key_Return);
    spin(50);
    const auto sends = f.service.callsOf(u"sendText"_s);
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].arg<SendTextOptions>(2).replyToId, u"$r"_s);
    // The reply target is taken at send time even though the send failed, while the text and a
    // notice remain.
    EXPECT_FALSE(f.composer->input()->strip());  // the reply was taken
    EXPECT_EQ(f.composer->composer().text().text(), u"answer"_s);
    EXPECT_FALSE(f.composer->said().isEmpty());

    f.composer->setReplyTarget(reply);
    // The strip's close button clears the reply target.
    f.composer->input()->strip()->closeButton()->click();
    EXPECT_FALSE(f.composer->target().replyTo);
}

TEST(MessageComposerView, APastedPictureIsSentFromAPrivateFolderAndRemoved) {
    ComposerFixture f;
    QMimeData data;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    data.setImageData(image);
    // Image data is written into a pasted folder under the cache, sent, and then deleted.
    f.composer->input()->paste(&data);
    spin(50);
    const auto images = f.service.callsOf(u"sendImage"_s);
    ASSERT_EQ(images.size(), 1);
    const QString path = images[0].arg<OutgoingFile>(1).path;
    EXPECT_TRUE(path.startsWith(f.cache.path() + u"/pasted/image-"_s)) << path.toStdString();
    EXPECT_FALSE(QFile::exists(path));  // gone once sent
    // 0x0077 masks every group and other permission bit, so the pasted folder must grant those
    // none.
    EXPECT_EQ(QFile::permissions(f.cache.path() + u"/pasted"_s) & 0x0077, QFile::Permissions());

    QMimeData text;
    text.setText(u"pasted"_s);
    // Plain text on the clipboard goes into the model instead of being sent.
    f.composer->input()->paste(&text);
    EXPECT_EQ(f.composer->composer().text().text(), u"pasted"_s);
}

TEST(MessageComposerView, RecordingShowsWhatWentWrong) {
    // Each case sets what the recorder answers, whether the press is released inside, the last
    // expected notice, and how many sendVoice calls follow.
    struct Case {
        const char* name;
        VoiceStart start;
        std::optional<VoiceRecording> stop;
        bool releasedInside;
        QString said;
        int voices;
    };
    const Case cases[] = {
        {"no microphone", VoiceStart::denied, std::nullopt, true, u"No access to the microphone"_s, 0},
        {"an empty recording", VoiceStart::started, std::nullopt, true, u"The voice message could not be recorded"_s,
         0},
        {"a short one goes quietly",
         VoiceStart::started,
         VoiceRecording{u"/tmp/v.m4a"_s, std::chrono::milliseconds(400)},
         true,
         {},
         0},
        {"released outside",
         VoiceStart::started,
         VoiceRecording{u"/tmp/v.m4a"_s, std::chrono::milliseconds(3000)},
         false,
         {},
         0},
        {"sent", VoiceStart::started, VoiceRecording{u"/tmp/v.m4a"_s, std::chrono::milliseconds(3000)}, true, {}, 1},
    };
    for (const auto& c : cases) {
        ComposerFixture f;
        f.recorder->startAnswer = c.start;
        f.recorder->stopAnswer = c.stop;
        auto& recording = f.composer->input()->recording();
        // runTask completes the coroutine before the visibility checks. While recording, the
        // indicator shows and the attach button hides.
        testsupport::runTask(recording.start());
        if (c.start == VoiceStart::started) {
            EXPECT_TRUE(f.composer->input()->indicator()->isVisible()) << c.name;
            EXPECT_FALSE(f.composer->input()->attachButton()->isVisible()) << c.name;
        }
        testsupport::runTask(recording.end(c.releasedInside));
        spin();
        // With no notice given the expected value is an empty string. This matches the quiet
        // cases: the 400 ms recording and the release outside both send nothing.
        EXPECT_EQ(f.composer->said().isEmpty() ? QString() : f.composer->said().last(), c.said) << c.name;
        EXPECT_EQ(f.service.callsOf(u"sendVoice"_s).size(), c.voices) << c.name;
        EXPECT_FALSE(f.composer->input()->indicator()->isVisible()) << c.name;
    }
    // Where no recorder exists the start says so.
    VoiceRecordingState none(nullptr);
    std::optional<VoiceRecordingState::Notice> notice;
    none.onNotice = [&notice](VoiceRecordingState::Notice n) { notice = n; };
    testsupport::runTask(none.start());
    EXPECT_EQ(notice, VoiceRecordingState::Notice::noMicrophone);
}

TEST(MessageComposerView, ClosingWhileTypingSaysSoForItsOwnChat) {
    ComposerFixture f;
    // A chat id of its own on the heap: read after the composer's end, it is freed memory.
    const QString chat = u"!room:"_s + QString::number(7);
    auto* composer = new MessageComposer(chat, ComposerServices{.sending = &f.service, .timeline = &f.service}, &f.root);
    composer->show();
    QTest::keyClicks(composer->input()->field(), u"hi"_s);
    spin();
    // Typing in this second composer's field sends setTyping true for its own chat id.
    ASSERT_FALSE(f.service.callsOf(u"setTyping"_s).isEmpty());
    EXPECT_TRUE(f.service.callsOf(u"setTyping"_s).last().arg<bool>(1));
    delete composer;
    // After delete, the last setTyping call must name "!room:7" with false, so the notice ends for
    // this chat and not the fixture's.
    spin();
    const auto typing = f.service.callsOf(u"setTyping"_s);
    EXPECT_EQ(typing.last().arg<QString>(0), u"!room:7"_s);
    EXPECT_FALSE(typing.last().arg<bool>(1)) << "the typing notice ends with the chat";
}

TEST(MessageComposerView, DraftsComeBackAndAreWritten) {
    FakeChatService service;
    ChatDraft draft;
    draft.text = u"kept"_s;
    draft.styles = {bold(0, 4)};
    // watchDrafts is seeded with a draft for "!room:x", so the composer shows it, styles included,
    // as soon as it is built.
    service.seed(u"watchDrafts"_s, QString(), QMap<QString, ChatDraft>{{u"!room:x"_s, draft}});
    QWidget root;
    widgettest::place(&root);
    ComposerServices services;
    services.sending = &service;
    services.drafts = &service;
    MessageComposer composer(u"!room:x"_s, services, &root);
    EXPECT_EQ(composer.composer().text().text(), u"kept"_s);
    EXPECT_EQ(composer.composer().text().styles(), QList<StyleRange>{bold(0, 4)});
    composer.composer().insert(u"!"_s);
    // Waiting draftDelayMs plus 200 ms lets one delayed write go out. Exactly one setDraft carries
    // "kept!".
    spin(MessageComposer::draftDelayMs + 200);
    const auto writes = service.callsOf(u"setDraft"_s);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].arg<ChatDraft>(1).text, u"kept!"_s);
}

TEST(ComposerViews, SendSlotMentionPanelKeyboardRoomAndDropRules) {
    using send_slot::layOut;
    // Given a second size, true gives 100 by 44 with taps mapped to the button's centre. false
    // gives 132 by 44 (44 plus 88) with the attach rectangle at the origin. With no second size it
    // is just 44 by 44.
    const auto wide = layOut({44, 44}, QSize(88, 44), true);
    EXPECT_EQ(wide.size, QSize(100, 44));
    EXPECT_EQ(send_slot::buttonPointFor(wide, {5, 5}), wide.button.center());
    const auto plain = layOut({44, 44}, QSize(88, 44), false);
    EXPECT_EQ(plain.size, QSize(132, 44));
    EXPECT_EQ(plain.attach->topLeft(), QPoint(0, 0));
    EXPECT_EQ(layOut({44, 44}, std::nullopt, true).size, QSize(44, 44));
    EXPECT_EQ(send_slot::swapTiming(true).durationMs, 220);
    EXPECT_EQ(send_slot::swapTiming(false).curve, QEasingCurve::InOutSine);

    // panelHeight depends on the row count and the flag: 6 rows give 180 with true and 126 with
    // false.
    EXPECT_EQ(mention_panel::panelHeight(2, true), 80);
    EXPECT_EQ(mention_panel::panelHeight(6, true), 180);
    EXPECT_EQ(mention_panel::panelHeight(6, false), 126);
    EXPECT_EQ(mention_panel::scrollFor(5, 0, 180, true), 60);   // its bottom meets the panel's
    EXPECT_EQ(mention_panel::scrollFor(1, 60, 180, true), 40);  // its top meets the panel's
    // matchedHead returns how many leading characters match: "jo" against "John_x" gives 2 despite
    // the differing case.
    EXPECT_EQ(mention_panel::matchedHead(u"John_x"_s, u"jo"_s), 2);
    EXPECT_EQ(mention_panel::rowKey(mentions::everyoneCandidate(u"All"_s)), u"mention-everyone"_s);

    KeyboardRoomState room;
    QList<double> insets, rests;
    room.onInset = [&insets](double v) { insets << v; };
    room.onRest = [&rests](double v) { rests << v; };
    // The first build of zero is reported as an inset but not as a rest. Each later build followed
    // by a frame reports both, and the trailing frame adds nothing.
    room.build(0);  // the first zero is at rest
    for (double v : {100.0, 200.0, 300.0}) {
        room.build(v);
        room.frame();
    }
    room.frame();
    EXPECT_EQ(insets, (QList<double>{0, 100, 200, 300}));
    EXPECT_EQ(rests, (QList<double>{100, 200, 300}));
    // While waiting with no inset, the room kept is the panel height, 250.
    EXPECT_EQ(keyboard_room::roomFor({.inset = 0, .waiting = true, .panelHeight = 250}), 250);
    EXPECT_EQ(keyboard_room::roomFor(
                  {.inset = 100, .panelOpen = true, .searching = true, .panelHeight = 250, .safeBottom = 20}),
              330);

    NoPhoneKeyboard keyboard;
    KeyboardCheck check(keyboard);
    int notes = 0;
    check.note = [&notes](const QString&) { ++notes; };
    // With NoPhoneKeyboard, two looks leave the check disabled and give no note.
    check.look(300, {}, 1);
    check.look(300, {}, 2);
    EXPECT_TRUE(check.disabled());
    EXPECT_EQ(notes, 0);

    DropState drop;
    // With a height of 400, moved returns true only when the pointer changes half. 300 and 350 are
    // both in the lower half, and 100 crosses to the upper half, which documents then reports.
    drop.setHeight(400);
    EXPECT_TRUE(drop.moved(300));
    EXPECT_FALSE(drop.moved(350));  // the same half: no redraw
    EXPECT_TRUE(drop.moved(100));
    EXPECT_TRUE(drop.documents());
    // Dropping at 200, the middle line, counts as media, and the empty path is left out of the
    // result.
    const auto [documents, paths] = drop.dropped(200, {u""_s, u"/a.txt"_s});  // the middle line is media
    EXPECT_FALSE(documents);
    EXPECT_EQ(paths, QStringList{u"/a.txt"_s});
}

TEST(ComposerViews, ReadOnlyBarAndDropArea) {
    QWidget root;
    widgettest::place(&root);
    std::optional<bool> muted;
    // Built muted, the bar reads "Unmute", and a tap reports false to the callback.
    auto* bar = new ReadOnlyBar({true, [&muted](bool m) { muted = m; }}, &root);
    EXPECT_EQ(bar->label(), u"Unmute"_s);
    bar->tap();
    EXPECT_EQ(muted, false);

    QStringList dropped;
    bool asDocuments = false;
    auto* child = new QWidget;
    // The callback stores the dropped paths and whether they go as documents.
    ChatDropArea area(
        [&](const QStringList& p, bool d) {
            dropped = p;
            asDocuments = d;
        },
        child, &root);
    area.resize(300, 400);
    root.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(u"/tmp/a.png"_s)});
    QDragEnterEvent enter(QPoint(10, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &enter);
    EXPECT_TRUE(area.zones()->isVisibleTo(&area));
    QDragMoveEvent move(QPoint(10, 320), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&area, &move);
    // Moving from 300 to 320 stays in the same half, so the count is 1.
    EXPECT_EQ(area.redraws(), 1);
    QDropEvent drop(QPointF(10, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A drop at y 50, in the upper half, delivers the path as a document and hides the zones.
    QApplication::sendEvent(&area, &drop);
    EXPECT_EQ(dropped, QStringList{u"/tmp/a.png"_s});
    EXPECT_TRUE(asDocuments);
    EXPECT_FALSE(area.zones()->isVisibleTo(&area));
}

TEST(ComposerLook, GrabsInBothThemes) {
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? u"-dark"_s : u"-light"_s;
        ComposerFixture f(dark);
        // The composer shows a reply strip, styled text with a custom emoji, and, after " @jo",
        // the mention panel.
        f.composer->setMentionCandidates({MentionCandidate{u"@anna:x"_s, u"Anna Lee"_s, u"anna"_s},
                                          MentionCandidate{u"@john:x"_s, u"John Smith"_s, u"John_x"_s}},
                                         true);
        ChatMessage reply;
        reply.id = u"$r"_s;
        reply.senderId = u"@anna:x"_s;
        reply.senderName = u"Anna Lee"_s;
        reply.text = u"Are we meeting at five?"_s;
        f.composer->setReplyTarget(reply);
        const QChar cat = f.composer->composer().text().emojiChar(CustomEmoji{u"mxc://x/cat"_s, {}, u"🐱"_s});
        f.composer->composer().text().setStyled(u"Yes, bold and italic "_s + cat + u" see https://example.org"_s,
                                                {bold(5, 9), {StyleKind::italic, 14, 20, std::nullopt}});
        f.composer->composer().insert(u" @jo"_s);
        spin(60);
        const int h = f.composer->sizeHint().height();
        f.composer->setGeometry(0, 300 - h, 520, h);
        spin(60);
        const QImage image = grabInto(f.root, u"composer"_s + suffix);
        // The pixel near the bottom-left corner must match the theme's composerFill.
        EXPECT_EQ(image.pixelColor(5, image.height() - 5), RavlenThemeContext::colors(&f.root).composerFill);

        f.composer->composer().text().clear();
        // The field is cleared first so the recording grab shows only the recording state.
        // Releasing outside afterwards sends nothing.
        testsupport::runTask(f.composer->input()->recording().start());
        spin(30);
        grabInto(f.root, u"composer-recording"_s + suffix);
        testsupport::runTask(f.composer->input()->recording().end(false));

        QWidget barRoot;
        widgettest::place(&barRoot, dark);
        barRoot.resize(420, 60);
        auto* bar = new ReadOnlyBar({false}, &barRoot);
        bar->setGeometry(0, 0, 420, bar->sizeHint().height());
        barRoot.show();
        grabInto(barRoot, u"read-only-bar"_s + suffix);

        QWidget dropRoot;
        widgettest::place(&dropRoot, dark);
        // A drag entering the area shows the drop zones for the grab.
        auto* area = new ChatDropArea({}, new QWidget, &dropRoot);
        dropRoot.resize(420, 400);
        area->resize(420, 400);
        dropRoot.show();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(u"/tmp/a.png"_s)});
        QDragEnterEvent enter(QPoint(10, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        grabInto(dropRoot, u"drop-area"_s + suffix);
    }
}
