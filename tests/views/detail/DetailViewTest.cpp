// The meeting detail column over the real application state and a real store: the pages it
// shows as a meeting goes from prepared to complete, what each page says, and the faults the
// pages must not have (past meetings that cannot be enhanced, failures that never show, typed
// notes that vanish, model output rendered as markup). The captures and the speech back-end are
// the lifecycle's fakes; the language model is the loopback test server.
#include "FakeLanguageModelServer.h"
#include "LifecycleEnvironment.h"
#include "LifecycleTestSupport.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"
#include "WorkerGate.h"
#include "design/DialogKeys.h"
#include "design/ThemeManager.h"
#include "design/Typography.h"
#include "lifecycle/MeetingLifecycleCoordinator.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"
#include "views/detail/MeetingDetailController.h"

#include <QQmlEngine>
#include <QSet>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>


// Drives the meeting detail column's QML in a real QQuickView against a MeetingViewModel built
// over an on-disk SQLite store, fake captures and speech, and the loopback language model server.
// The DetailView fixture builds the store, fakes and view model in SetUp; show() loads the QML,
// hands it the view model and a meeting id, and the helpers then find the current page by its
// objectName and its children by theirs. Each test seeds the store directly or drives the
// lifecycle through the view model, then waits for a page, clicks at scene coordinates or sends
// keys, and checks texts, visibility, layout, focus rings or stored rows. TearDown destroys the
// view before the view model and drains pending events. The plugin imports register the statically
// linked Lirra QML modules so the engine can resolve them from resources.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_DetailPlugin)

using qmltest::findItem;
using qmltest::findItems;
using qmltest::isShown;
using qmltest::textOf;

namespace {

// The default chat answer set in SetUp. Its counts are what the complete page is checked against:
// two action items give two actionItemRow items, two topics give two topicChip items, and three
// decisions give three decisionNumber items, the third reading "3.".
const QByteArray kAnswer =
    R"({"summary":"Release moves to Friday.","actionItems":["Ana sends the plan","Bo books the room"],)"
    R"("topics":["Release","Budget"],"decisions":["Ship on Friday","Freeze on Wednesday","Keep the beta"]})";

// Builds a meeting meant to be written straight to the store, bypassing the lifecycle, so it comes
// up as a past meeting rather than a prepared one.
Meeting storedMeeting(const QString& title, MeetingStatus status)
{
    Meeting m;
    // A fresh id each call, so two meetings built with the same title are still distinct rows.
    m.id = Uuid::create();
    m.title = title;
    // A fixed instant rather than the clock, so runs are repeatable; the history test shifts it
    // per meeting to order the list.
    m.startTime = Instant::fromSecondsSince1970(1'741'185'000);
    // 1800 seconds after the start, so every stored meeting lasts half an hour.
    m.endTime = m.startTime.addingSeconds(1800);
    m.status = status;
    m.meetingType = MeetingType::review;
    // Created and updated equal the start, so only startTime separates meetings built here.
    m.createdAt = m.startTime;
    m.updatedAt = m.startTime;
    return m;
}

Transcript transcriptOf(const QUuid& meetingID, int segments, const QString& prefix = QStringLiteral("line"))
{
    Transcript t;
    t.id = Uuid::create();
    t.meetingID = meetingID;
    t.language = QStringLiteral("en-US");
    t.createdAt = Instant::fromSecondsSince1970(1'741'185'000);
    for (int i = 0; i < segments; ++i) {
        TranscriptSegment s;
        s.id = Uuid::create();
        s.text = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
        // Starts two seconds apart and 1.5 s long, so segments never overlap and stay in order by
        // time.
        s.startTime = i * 2.0;
        s.endTime = i * 2.0 + 1.5;
        s.confidence = 0.9;
        // i % 2 + 1 alternates 1 and 2; the enhancement test rebuilds the same labels to match the
        // prompt's speaker turns.
        s.speaker = QStringLiteral("Speaker %1").arg(i % 2 + 1);
        t.segments.push_back(s);
    }
    return t;
}

// An enhanced note of the meeting with only a summary; tests add what they need.
EnhancedNote enhancedNoteOf(const QUuid& meetingID, const QString& summary)
{
    EnhancedNote note;
    note.id = Uuid::create();
    note.meetingID = meetingID;
    note.summary = summary;
    // Fixed time so the note does not depend on when the test runs.
    note.generatedAt = Instant::fromSecondsSince1970(1'741'185'000);
    return note;
}

// Members are initialised in declaration order: dir before path, which reads it, and path before
// store, which opens it. The view model keeps references to the store, the fakes and settings, all
// declared before it; TearDown releases the view and view model explicitly so nothing reaches them
// during destruction.
class DetailView : public ::testing::Test {
protected:
    // Removed with the fixture, taking the database file with it.
    QTemporaryDir dir;
    QString path = dir.filePath("lirra.sqlite3");
    // Its endpoint goes into the view model's environment in SetUp; tests swap its behaviour with
    // setChatAnswer or setHandler.
    FakeLanguageModelServer server;
    // Tests write to it through its API and also through raw SQL on the same file.
    DatabaseManager store{path};
    // The speech back-end fake: speech.hear feeds the lifecycle one recognised segment with its
    // start and end seconds.
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    // Built in SetUp rather than here because it needs the settings and server endpoint configured
    // first.
    std::unique_ptr<MeetingViewModel> vm;
    // One view per test; show() replaces it and some loops reset it between rounds.
    std::unique_ptr<QQuickView> view;
    // The view's root object, owned by the view; null until show() runs.
    QQuickItem* detail = nullptr;

    void SetUp() override
    {
        // Runs before any QML is loaded, so the pages lay out with the bundled fonts.
        Typography::registerBundledFonts();
        // The default answer; tests needing delays, held replies or failures replace it with
        // setHandler.
        server.setChatAnswer(kAnswer);
        // Microphone only, so the FakeMicrophone is the capture that mic.failNextStart can make
        // fail.
        settings.setAudioSource(AudioSourceSetting::micOnly);
        // With auto-enhance off, stopping a recording leaves the meeting on the ended page until
        // enhanceButton is pressed, which the lifecycle test relies on.
        settings.setAutoEnhanceAfterRecording(false);
        vm = std::make_unique<MeetingViewModel>(store, speech, mic, system,
                                                fakeEnvironment(settings, server.endpoint(), QStringLiteral("test-model")));
    }

    void TearDown() override
    {
        // The view first, since its QML bindings hold the view model's pointer; then the view
        // model; then the drain lets queued calls and deferred deletions finish before the store
        // and fakes are destroyed.
        view.reset();
        vm.reset();
        LifecycleTest::drainEvents();
    }

    // Runs SQL directly on the database file behind DatabaseManager, used for triggers and rows
    // shaped differently from what saveTranscript writes.
    void raw(const char* sql) { rawSql(path, sql); }

    // The detail column for `meetingID`, in a window tall enough to show the pages whole.
    void show(const QUuid& meetingID)
    {
        // Assigning a new view destroys any previous one, so show() may be called again after
        // view.reset().
        view = std::make_unique<QQuickView>();
        // The Lirra QML modules are imported from resources, so the engine needs qrc:/ on its
        // import path.
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(QUrl(QStringLiteral("qrc:/Lirra/Views/Detail/MeetingDetailView.qml")));
        // ASSERT in a void helper only returns from the helper; the test itself goes on, so later
        // lines would see a null detail.
        ASSERT_EQ(view->status(), QQuickView::Ready) << qPrintable(view->errors().value(0).toString());
        // Tall enough that the pages usually fit without scrolling; individual tests shrink or
        // narrow the window afterwards.
        view->resize(900, 1500);
        detail = view->rootObject();
        // The view model goes in before the meeting id so the page can resolve the id against the
        // loaded meetings.
        detail->setProperty("viewModel", QVariant::fromValue<QObject*>(vm.get()));
        // The QML side takes the id as text; tests switch meetings later by setting this same
        // property.
        detail->setProperty("meetingId", Uuid::toText(meetingID));
        view->show();
        // Clicks and frame waits need an exposed window; before exposure no frames are swapped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The page is whatever the root publishes in its page property; it is null when the id matches
    // no meeting.
    QQuickItem* page() const { return detail->property("page").value<QQuickItem*>(); }
    // An empty name when there is no page, so waitForPage simply keeps polling.
    QString pageName() const { return page() ? page()->objectName() : QString(); }
    // Polls the page's objectName until it equals name or the timeout passes; the default of 5000
    // ms covers most state changes, and enhancement waits pass 10000.
    bool waitForPage(const QString& name, int timeoutMs = 5000)
    {
        return waitUntil([&] { return pageName() == name; }, timeoutMs);
    }
    // Searches only inside the current page; items outside it, such as navigationTitle or the
    // placeholder, need findItem on detail.
    QQuickItem* item(const QString& name) const { return page() ? findItem(page(), name) : nullptr; }
    QString text(const QString& name) const { return textOf(item(name)); }
    // False both when the item is absent and when it is hidden, so EXPECT_FALSE(shown(x)) also
    // passes when the page has no such item.
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && isShown(found);
    }

    // Lets the window lay out and draw what changed, so positions are current.
    void settleFrame()
    {
        // The spy exists before update() so the next swap cannot be missed; the wait's result is
        // not checked, so this returns after a frame or after 1000 ms.
        QSignalSpy frames(view.get(), &QQuickWindow::frameSwapped);
        view->update();
        frames.wait(1000);
    }

    void click(const QString& name)
    {
        // Positions are read after a frame so a layout change from the previous step is already
        // applied.
        settleFrame();
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        ASSERT_TRUE(isShown(target)) << name.toStdString();
        // The item's centre in scene coordinates, which for a QQuickView are the window's own
        // coordinates.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // A real press at that point reaches whatever is topmost there, so an item drawn over the
        // target would take the click; the layout test uses this to check controls still answer
        // where drawn.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    void type(const QString& text)
    {
        // Always the note field of the current page; every page that takes notes names it
        // addNoteField.
        QQuickItem* field = item(QStringLiteral("addNoteField"));
        ASSERT_TRUE(field);
        // Key clicks go to the window's focus item, so the field must hold active focus first.
        field->forceActiveFocus();
        // One key click per character through toLatin1, so only Latin-1 text is meaningful;
        // leading and trailing spaces are typed as they are.
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }
    // Return submits the note field when it has focus, and presses a focused button once
    // DialogKeys is attached.
    void pressReturn() { QTest::keyClick(view.get(), Qt::Key_Return); }
    QString fieldText() const { return text(QStringLiteral("addNoteField")); }

    // The id of the view model's current meeting, or none; tests use it to see whether the
    // lifecycle took a past meeting on.
    std::optional<QUuid> current() const
    {
        return vm->currentMeeting() ? std::optional(vm->currentMeeting()->id) : std::nullopt;
    }
};

}  // namespace

// Creating the meeting through the view model makes it a new meeting, so the column opens on the
// prepared page rather than the ended one.
TEST_F(DetailView, FollowsAMeetingFromPreparedToComplete)
{
    vm->loadMeetings();
    const Meeting meeting = vm->createMeeting(QStringLiteral("Release planning"), MeetingType::other);
    show(meeting.id);

    // Prepared: ready to record, the start button, the Linux shortcut hint, no warning.
    ASSERT_TRUE(waitForPage("preparedStateView"));
    EXPECT_EQ(text("readyToRecordTitle"), QStringLiteral("Ready to Record"));
    EXPECT_EQ(text("preparedMeetingTitle"), QStringLiteral("Release planning"));
    EXPECT_EQ(text("startShortcutHint"), QStringLiteral("Ctrl+R to start"));
    EXPECT_FALSE(shown("transcriptionWarning"));
    // The navigation title lies outside the page, so it is looked up from the root.
    EXPECT_EQ(textOf(findItem(detail, "navigationTitle")), QStringLiteral("Release planning"));

    click("startRecordingButton");
    // The page name and the view model's error text are printed on failure, to tell a page that
    // never changed from a start that failed.
    ASSERT_TRUE(waitForPage("recordingStateView")) << pageName().toStdString() << vm->errorText().toStdString();
    EXPECT_TRUE(shown("recordingToolbar"));
    EXPECT_TRUE(shown("liveTranscriptPanel"));
    EXPECT_EQ(text("meetingTitle"), QStringLiteral("Release planning"));
    EXPECT_FALSE(shown("notesCard"));
    // Every Tab stop of the recording page shows where the keyboard is.
    item("pauseResumeButton")->forceActiveFocus(Qt::TabFocusReason);
    QStringList stops;
    EXPECT_EQ(qmltest::tabStopsWithoutRing(view.get(), &stops).join(QStringLiteral("; ")).toStdString(), "");
    for (const char* stop : {"pauseResumeButton", "stopRecordingButton", "toggleTranscriptButton"})
        EXPECT_TRUE(stops.contains(QString::fromLatin1(stop))) << stop << " " << stops.join(u' ').toStdString();

    // Twelve heard segments: the ended page later lists ten rows and reports the other 12 - 10 = 2
    // in moreSegmentsText, and the enhancing page previews the first five.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(speech.hear(QStringLiteral("sentence %1").arg(i + 1), i, i + 0.8));
    ASSERT_TRUE(waitUntil([&] { return vm->liveSegments().size() == 12; }));

    // A note typed but not sent survives a pause and a resume: the same page stays.
    QQuickItem* recordingPage = page();
    type(QStringLiteral("  ship it  "));
    vm->pauseRecording();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::paused; }));
    EXPECT_EQ(page(), recordingPage);
    EXPECT_EQ(fieldText(), QStringLiteral("  ship it  "));
    EXPECT_TRUE(waitUntil([&] { return text("pauseResumeButton") == QStringLiteral("Resume"); }));
    vm->resumeRecording();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording; }));
    EXPECT_EQ(page(), recordingPage);
    EXPECT_TRUE(waitUntil([&] { return text("pauseResumeButton") == QStringLiteral("Pause"); }));

    // The stored note is the text trimmed and prefixed by something ending in "] ", so "  ship it
    // " is stored ending "] ship it" and the field is emptied.
    pressReturn();
    EXPECT_EQ(fieldText(), QString());
    ASSERT_EQ(vm->manualNotes().size(), 1u);
    EXPECT_TRUE(vm->manualNotes()[0].content.endsWith(QStringLiteral("] ship it")));
    ASSERT_TRUE(waitUntil([&] { return shown("notesCard"); }));
    EXPECT_TRUE(text("noteRow").endsWith(QStringLiteral("] ship it")));

    // Auto-enhance is off, so the stop leaves the meeting on the ended page.
    vm->stopRecording();
    ASSERT_TRUE(waitForPage("endedStateView"));
    EXPECT_EQ(textOf(item("statusBadge")), QStringLiteral("Complete"));
    // Ten rows of the twelve heard segments; the other two are counted in the next line.
    EXPECT_EQ(findItems(page(), "transcriptRow").size(), 10);
    EXPECT_EQ(text("moreSegmentsText"), QStringLiteral("+ 2 more segments"));
    EXPECT_FALSE(shown("noTranscriptText"));
    EXPECT_TRUE(shown("notesCard"));
    // Enabled once the stop has saved the transcript.
    EXPECT_TRUE(waitUntil([&] { return item("enhanceButton")->isEnabled(); })) << text("enhanceBlockedReason").toStdString();
    EXPECT_FALSE(shown("enhancementFailure"));

    // The model answers slowly enough to see the enhancing page.
    server.setHandler([](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        if (request.path.endsWith("/models"))
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        else
            reply.body = FakeLanguageModelServer::chatBody(kAnswer);
        reply.delayMs = 600;
        return reply;
    });
    click("enhanceButton");
    ASSERT_TRUE(waitForPage("enhancingStateView"));
    EXPECT_EQ(text("enhancementTitle"), QStringLiteral("Enhancing your notes..."));
    EXPECT_EQ(text("enhancementStepText"), QStringLiteral("Generating summary..."));
    EXPECT_TRUE(item("enhancementProgressBar")->property("indeterminate").toBool());
    EXPECT_FALSE(shown("enhancementErrorRow"));
    // The enhancing page previews the live transcript: five liveSegmentText items, the first five
    // segments in order.
    const auto previews = findItems(page(), "liveSegmentText");
    ASSERT_EQ(previews.size(), 5);
    EXPECT_EQ(textOf(previews[0]), QStringLiteral("sentence 1"));
    EXPECT_EQ(textOf(previews[4]), QStringLiteral("sentence 5"));
    EXPECT_EQ(findItems(page(), "enhancementStep").size(), 4);

    // Longer than the default wait because each of the model's replies is delayed.
    ASSERT_TRUE(waitForPage("completeStateView", 10000)) << vm->errorText().toStdString();
    EXPECT_EQ(text("summaryText"), QStringLiteral("Release moves to Friday."));
    const auto decisions = findItems(page(), "decisionNumber");
    // Three decisions in kAnswer, numbered from 1, so the third decisionNumber reads "3.".
    ASSERT_EQ(decisions.size(), 3);
    EXPECT_EQ(textOf(decisions[2]), QStringLiteral("3."));
    EXPECT_EQ(findItems(page(), "actionItemRow").size(), 2);
    EXPECT_EQ(findItems(page(), "topicChip").size(), 2);
    EXPECT_FALSE(shown("noDecisionsText"));
    EXPECT_FALSE(shown("noActionItemsText"));
    EXPECT_TRUE(shown("notesCard"));
    EXPECT_EQ(textOf(item("statusBadge")), QStringLiteral("Complete"));
    EXPECT_FALSE(findItems(page(), "completeTranscriptRow").isEmpty());

    // The result is in the store.
    const auto stored = store.fetchEnhancedNote(meeting.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->summary, QStringLiteral("Release moves to Friday."));
}

TEST_F(DetailView, APastMeetingIsEnhancedFromItsStoredRecord)
{
    // Saved straight to the store as completed, so neither meeting is the lifecycle's current one
    // until the column acts on it.
    Meeting past = storedMeeting(QStringLiteral("Quarterly review"), MeetingStatus::completed);
    store.saveMeeting(past);
    store.saveTranscript(transcriptOf(past.id, 4, QStringLiteral("stored words")));
    Meeting empty = storedMeeting(QStringLiteral("Nothing said"), MeetingStatus::completed);
    store.saveMeeting(empty);
    vm->loadMeetings();
    // Loading the list alone adopts no meeting.
    ASSERT_FALSE(current());

    // Without a transcript the button is off and says why.
    show(empty.id);
    // Shorter than the complete page, which the title-position check at the end relies on.
    view->resize(900, 600);  // shorter than the complete page, as on a laptop
    ASSERT_TRUE(waitForPage("endedStateView"));
    EXPECT_TRUE(shown("noTranscriptText"));
    EXPECT_FALSE(item("enhanceButton")->isEnabled());
    EXPECT_TRUE(text("enhanceBlockedReason").contains(QStringLiteral("No transcript")));

    // Same view, new id: the column switches meetings without being rebuilt.
    detail->setProperty("meetingId", Uuid::toText(past.id));
    ASSERT_TRUE(waitForPage("endedStateView"));
    EXPECT_EQ(findItems(page(), "transcriptRow").size(), 4);
    // With four stored segments and nothing recording, the button is on and no reason is shown.
    ASSERT_TRUE(item("enhanceButton")->isEnabled());
    EXPECT_FALSE(shown("enhanceBlockedReason"));
    click("enhanceButton");

    ASSERT_TRUE(waitForPage("completeStateView", 10000)) << vm->errorText().toStdString();
    EXPECT_EQ(text("summaryText"), QStringLiteral("Release moves to Friday."));
    // It was enhanced from its stored transcript, and the result is stored with it.
    ASSERT_FALSE(server.requests().isEmpty());
    // "stored words 4" is the last of the four stored segments, so the request carried the stored
    // transcript through to its end.
    EXPECT_TRUE(server.requests().last().body.contains("stored words 4"));
    ASSERT_TRUE(store.fetchEnhancedNote(past.id));
    // Enhancing a past meeting made the lifecycle take it on as the current meeting.
    EXPECT_EQ(current(), past.id);

    // The page opens at its top, and a section that arrives later (the first note) grows it
    // downwards: the title stays in view.
    auto* list = item("completeTranscriptList");
    ASSERT_TRUE(list);
    // The title's top in the transcript list's coordinates: between 0 and 100 means the list shows
    // its top with the title near it.
    const auto titleTop = [&] { return item("meetingTitle")->mapToItem(list, QPointF(0, 0)).y(); };
    ASSERT_TRUE(waitUntil([&] { return titleTop() >= 0 && titleTop() < 100; })) << titleTop();
    // The first note adds the notes card to the page; the title must keep its place while the page
    // grows.
    type(QStringLiteral("Send the minutes"));
    pressReturn();
    ASSERT_TRUE(waitUntil([&] { return shown("notesCard"); })) << vm->errorText().toStdString();
    settleFrame();
    EXPECT_GE(titleTop(), 0);
    EXPECT_LT(titleTop(), 100);
}

TEST_F(DetailView, APastMeetingWaitsWhileAnotherMeetingRecords)
{
    // A past meeting with three stored segments, and a new meeting whose recording is run to
    // completion before the column is shown.
    Meeting past = storedMeeting(QStringLiteral("Quarterly review"), MeetingStatus::completed);
    store.saveMeeting(past);
    store.saveTranscript(transcriptOf(past.id, 3));
    vm->loadMeetings();
    const Meeting live = vm->createMeeting(QStringLiteral("Live one"), MeetingType::standup);
    // LifecycleTest::run drives the start until it finishes, so the phase is recording on the next
    // line.
    LifecycleTest::run(vm->runStartRecording(live));
    ASSERT_EQ(vm->phase(), MeetingPhase::recording);

    show(past.id);
    ASSERT_TRUE(waitForPage("endedStateView"));
    EXPECT_FALSE(item("enhanceButton")->isEnabled());
    // While another meeting records, the past meeting's button is off and the reason names the
    // busy lifecycle.
    EXPECT_TRUE(text("enhanceBlockedReason").contains(QStringLiteral("Another meeting")));
    // The live meeting's transcript is not this meeting's preview.
    EXPECT_EQ(findItems(page(), "transcriptRow").size(), 3);

    // Once the live meeting has stopped and the phase is ended, the lifecycle is free and the past
    // meeting's button turns on without reopening it.
    vm->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::ended; }));
    EXPECT_TRUE(waitUntil([&] { return item("enhanceButton")->isEnabled(); }));
}

// Two meetings enhanced one after the other: the second's page shows it waiting its turn, its
// Cancel withdraws its own request and never the one the model is writing, and the first meeting
// shows its own progress although it is no longer the current one.
TEST_F(DetailView, ASecondEnhancementWaitsVisiblyAndItsCancelIsItsOwn)
{
    Meeting first = storedMeeting(QStringLiteral("Roadmap"), MeetingStatus::completed);
    Meeting second = storedMeeting(QStringLiteral("Budget"), MeetingStatus::completed);
    // Each transcript's segments start with its meeting's title, so a request body shows which
    // meeting it was for.
    for (const Meeting& m : {first, second}) {
        store.saveMeeting(m);
        store.saveTranscript(transcriptOf(m.id, 3, m.title));
    }
    // Chat replies are held until releaseHeld, so the first enhancement stays in progress as long
    // as the test needs; the models list is answered at once and any other path gets 404.
    server.setHandler([](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        if (request.method == "GET" && request.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        } else if (request.path.endsWith("/chat/completions")) {
            reply.body = FakeLanguageModelServer::chatBody(kAnswer);
            reply.held = true;
        } else {
            reply.status = 404;
        }
        return reply;
    });
    // The number of chat completion requests the server has seen, that is, how many enhancements
    // reached the model.
    auto chats = [&] {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [](const FakeLanguageModelServer::Request& r) { return r.path.endsWith("/chat/completions"); });
    };
    vm->loadMeetings();

    show(first.id);
    ASSERT_TRUE(waitForPage("endedStateView"));
    click("enhanceButton");
    ASSERT_TRUE(waitForPage("enhancingStateView"));
    // The first meeting's request has reached the server and is being held.
    ASSERT_TRUE(waitUntil([&] { return chats() == 1; }));

    detail->setProperty("meetingId", Uuid::toText(second.id));
    ASSERT_TRUE(waitForPage("endedStateView"));
    // The button is on although another enhancement runs: a second request may be queued.
    ASSERT_TRUE(waitUntil([&] { return item("enhanceButton")->isEnabled(); })) << text("enhanceBlockedReason").toStdString();
    click("enhanceButton");
    ASSERT_TRUE(waitForPage("enhancingStateView"));
    EXPECT_EQ(text("enhancementStepText"), QStringLiteral("Waiting for another meeting's notes to be finished..."));
    // A waiting enhancement shows a determinate bar, unlike the running one's indeterminate bar.
    EXPECT_FALSE(item("enhancementProgressBar")->property("indeterminate").toBool());
    // After draining, still one chat: the queued meeting sent nothing while the first was being
    // written.
    LifecycleTest::drainEvents();
    EXPECT_EQ(chats(), 1) << "two requests to the model at once";

    click("cancelEnhancementButton");
    ASSERT_TRUE(waitForPage("endedStateView"));
    // Back on the first meeting: its enhancement is still running although the second is now the
    // meeting last acted on.
    detail->setProperty("meetingId", Uuid::toText(first.id));
    ASSERT_TRUE(waitForPage("enhancingStateView")) << "the cancel of the waiting meeting ended the running one";
    EXPECT_EQ(text("enhancementStepText"), QStringLiteral("Generating summary..."));

    // Exactly one held reply, the first meeting's, is let go.
    EXPECT_EQ(server.releaseHeld(), 1);
    ASSERT_TRUE(waitForPage("completeStateView", 10000)) << vm->errorText().toStdString();
    EXPECT_TRUE(store.fetchEnhancedNote(first.id).has_value());
    LifecycleTest::drainEvents();
    // After the queue has drained the cancelled meeting still has no enhanced note.
    EXPECT_FALSE(store.fetchEnhancedNote(second.id).has_value());
    // Still one chat in all: the cancelled request never reached the model.
    EXPECT_EQ(chats(), 1);
}

TEST_F(DetailView, AFailedEnhancementShowsOnTheEndedPageWithARetry)
{
    Meeting past = storedMeeting(QStringLiteral("Design sync"), MeetingStatus::completed);
    store.saveMeeting(past);
    store.saveTranscript(transcriptOf(past.id, 3));
    vm->loadMeetings();
    // Read by the handler through its reference, so setting it false later makes the next chat
    // succeed without replacing the handler.
    bool fail = true;
    server.setHandler([&fail](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        if (request.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        } else if (fail) {
            // A 500 with an error body for every chat while fail is true; the models list still
            // answers.
            reply.status = 500;
            reply.body = R"({"error":{"message":"out of memory"}})";
        } else {
            reply.body = FakeLanguageModelServer::chatBody(kAnswer);
        }
        return reply;
    });
    show(past.id);
    ASSERT_TRUE(waitForPage("endedStateView"));
    click("enhanceButton");
    // Waits on the view model's state first, then on the page, since the page follows the state.
    ASSERT_TRUE(waitUntil([&] { return vm->enhancementState() == MeetingViewModel::EnhancementState::failed; }, 10000));
    ASSERT_TRUE(waitForPage("endedStateView"));
    ASSERT_TRUE(waitUntil([&] { return shown("enhancementFailure"); }));
    // The shown text is the view model's own message, and it is not empty.
    EXPECT_EQ(text("enhancementFailureText"), vm->enhancementMessage());
    EXPECT_FALSE(text("enhancementFailureText").isEmpty());

    // Dismissed, it goes away; a second failure brings it back; the retry then succeeds.
    click("dismissEnhancementFailureButton");
    EXPECT_TRUE(waitUntil([&] { return !shown("enhancementFailure"); }));
    // Pressing Enhance again while fail is still true gives a second failure, which must bring the
    // dismissed row back.
    click("enhanceButton");
    ASSERT_TRUE(waitUntil([&] { return shown("enhancementFailure"); }, 10000));
    fail = false;
    // fail is now false, so the retry's chat is answered with kAnswer.
    click("retryEnhancementButton");
    ASSERT_TRUE(waitForPage("completeStateView", 10000)) << vm->errorText().toStdString();
    EXPECT_TRUE(store.fetchEnhancedNote(past.id));
}

// By keyboard, on the page of a recorded meeting and after a failed enhancement: every Tab stop
// shows its ring in both themes ("Enhance with AI", then "Try Again" and "Dismiss" too); Return
// presses the focused button as Space does (with the main window's keys); a dismissed failure
// hands the focus on to the page's next control.
TEST_F(DetailView, TheEndedPageByKeyboardRingsEveryStopAndReturnPressesTheFocusedButton)
{
    Meeting past = storedMeeting(QStringLiteral("Design sync"), MeetingStatus::completed);
    store.saveMeeting(past);
    store.saveTranscript(transcriptOf(past.id, 3));
    vm->loadMeetings();
    // Every chat fails with a 500 so the failure row with its two buttons appears.
    server.setHandler([](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        if (request.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        } else {
            reply.status = 500;
            reply.body = R"({"error":{"message":"out of memory"}})";
        }
        return reply;
    });
    show(past.id);
    // Called for its effect on the view, the same keys the main window gets; the returned object
    // is not used.
    DialogKeys::qmlAttachedProperties(view.get());  // the main window's keys
    ASSERT_TRUE(waitForPage("endedStateView"));
    // The item may not exist yet when the page has just appeared, so its presence is checked
    // before isEnabled.
    ASSERT_TRUE(waitUntil([&] { return item("enhanceButton") && item("enhanceButton")->isEnabled(); }));
    QStringList stops;
    // Focuses the named item as a Tab press would, empties stops, and returns the names of stops
    // without a ring; stops then holds the Tab order from that item.
    const auto ringsFrom = [&](const char* first) {
        item(QString::fromLatin1(first))->forceActiveFocus(Qt::TabFocusReason);
        stops.clear();
        return qmltest::tabStopsWithoutRing(view.get(), &stops).join(QStringLiteral("; ")).toStdString();
    };
    EXPECT_EQ(ringsFrom("enhanceButton"), "");
    // Before any failure the page has three stops, in this order.
    EXPECT_EQ(stops, (QStringList{"enhanceButton", "addNoteField", "submitNoteButton"}));

    item("enhanceButton")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(qmltest::showsFocus(item("enhanceButton")));
    // Return on the focused Enhance button must start the enhancement; the failed state proves it
    // did.
    pressReturn();
    ASSERT_TRUE(waitUntil([&] { return vm->enhancementState() == MeetingViewModel::EnhancementState::failed; }, 10000))
        << "Return did not press Enhance with AI";
    ASSERT_TRUE(waitForPage("endedStateView"));
    ASSERT_TRUE(waitUntil([&] { return shown("retryEnhancementButton") && item("retryEnhancementButton")->isEnabled(); }));
    for (const char* theme : {"Light", "Dark"}) {
        SCOPED_TRACE(theme);
        // ThemeManager::shared is process-wide, so the theme set here outlives this test unless
        // reset.
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        // A frame after the theme switch so the rings are checked in the new colours.
        settleFrame();
        EXPECT_EQ(ringsFrom("enhanceButton"), "");
        // After a failure Try Again and Dismiss sit between Enhance and the note field in the Tab
        // order.
        EXPECT_EQ(stops, (QStringList{"enhanceButton", "retryEnhancementButton", "dismissEnhancementFailureButton",
                                      "addNoteField", "submitNoteButton"}));
        for (const char* button : {"retryEnhancementButton", "dismissEnhancementFailureButton"}) {
            item(QString::fromLatin1(button))->forceActiveFocus(Qt::TabFocusReason);
            EXPECT_TRUE(qmltest::showsFocus(item(QString::fromLatin1(button)))) << button;
        }
    }
    // Back to Light so later tests do not inherit Dark from this one.
    ThemeManager::shared().setPreferenceName(QStringLiteral("Light"));

    // Return on the focused Dismiss: the failure goes, and the focus goes on, shown.
    item("dismissEnhancementFailureButton")->forceActiveFocus(Qt::TabFocusReason);
    pressReturn();
    ASSERT_TRUE(waitUntil([&] { return !shown("enhancementFailure"); }));
    QQuickItem* now = nullptr;
    // now is assigned inside the condition so the failure message can name the focus item; the
    // focus must land on a shown item that shows its ring.
    EXPECT_TRUE(waitUntil([&] { return (now = view->activeFocusItem()) && isShown(now) && qmltest::showsFocus(now); }))
        << (view->activeFocusItem() ? view->activeFocusItem()->objectName().toStdString() : "nothing");
}

TEST_F(DetailView, ThePreparedPageRingsEveryStop)
{
    vm->loadMeetings();
    const Meeting meeting = vm->createMeeting(QStringLiteral("Release planning"), MeetingType::other);
    show(meeting.id);
    ASSERT_TRUE(waitForPage("preparedStateView"));
    // The first stop focused as by Tab; tabStopsWithoutRing walks the chain from there.
    item("startRecordingButton")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(qmltest::tabStopsWithoutRing(view.get()).join(QStringLiteral("; ")).toStdString(), "");
}

TEST_F(DetailView, ModelOutputAndTranscriptShowAsPlainText)
{
    // Anything that would fetch an image lands here.
    QTcpServer trap;
    ASSERT_TRUE(trap.listen(QHostAddress::LocalHost));
    // The image URL points at the trap's port, and it becomes the stored summary.
    const QString img = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\">").arg(trap.serverPort());

    // The title holds markup and a literal %1, both of which must come through unchanged.
    Meeting m = storedMeeting(QStringLiteral("<b>Board</b> %1 meeting"), MeetingStatus::completed);
    Transcript t = transcriptOf(m.id, 2);
    t.segments[0].text = QStringLiteral("<i>not italic</i>");
    t.segments[0].speaker = QStringLiteral("<u>Ana</u>");
    store.saveMeeting(m);
    store.saveTranscript(t);
    EnhancedNote note;
    note.id = Uuid::create();
    note.meetingID = m.id;
    note.summary = img;
    note.keyDecisions = {QStringLiteral("<h1>Decided</h1>")};
    ActionItem item;
    item.id = Uuid::create();
    item.description = QStringLiteral("<a href=\"x\">link</a>");
    note.actionItems = {item};
    note.topics = {QStringLiteral("<font color=red>hot</font>")};
    note.generatedAt = Instant::fromSecondsSince1970(1'741'185'000);
    store.saveEnhancedNote(note);
    vm->loadMeetings();

    show(m.id);
    // The stored enhanced note alone is enough for the column to open on the complete page.
    ASSERT_TRUE(waitForPage("completeStateView"));
    // Waits for a drawn frame so that any image load a rich-text render would start has begun
    // before the trap is checked.
    QSignalSpy frames(view.get(), &QQuickWindow::frameSwapped);
    view->update();
    ASSERT_TRUE(frames.wait(3000));

    const std::pair<const char*, QString> cases[] = {
        {"meetingTitle", QStringLiteral("<b>Board</b> %1 meeting")},
        {"navigationTitle", QStringLiteral("<b>Board</b> %1 meeting")},
        {"summaryText", img},
        {"decisionText", QStringLiteral("<h1>Decided</h1>")},
        {"actionItemDescription", QStringLiteral("<a href=\"x\">link</a>")},
        {"topicText", QStringLiteral("<font color=red>hot</font>")},
        {"transcriptText", QStringLiteral("<i>not italic</i>")},
        {"transcriptSpeaker", QStringLiteral("<u>Ana</u>")},
    };
    for (const auto& [name, expected] : cases) {
        // Searched from the root, since navigationTitle lies outside the page.
        QQuickItem* found = findItem(detail, QString::fromLatin1(name));
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(textOf(found), expected) << name;
        EXPECT_EQ(found->property("textFormat").toInt(), 0 /* Text.PlainText */) << name;
    }
    // No connection is pending now, and none arrives within another 200 ms.
    EXPECT_FALSE(trap.hasPendingConnections());
    EXPECT_FALSE(trap.waitForNewConnection(200));
}

TEST_F(DetailView, AFailedStartStaysReported)
{
    vm->loadMeetings();
    const Meeting meeting = vm->createMeeting(QStringLiteral("No microphone"), MeetingType::other);
    show(meeting.id);
    ASSERT_TRUE(waitForPage("preparedStateView"));
    // The fake microphone refuses the next start only, so this start fails.
    mic.failNextStart = true;
    click("startRecordingButton");
    ASSERT_TRUE(waitUntil([&] { return !vm->errorText().isEmpty(); }));
    ASSERT_TRUE(waitForPage("preparedStateView"));
    // After draining, the error text is still set and the page is still the prepared one: nothing
    // clears the report on its own.
    LifecycleTest::drainEvents();
    EXPECT_FALSE(vm->errorText().isEmpty());
    EXPECT_EQ(pageName(), QStringLiteral("preparedStateView"));
}

TEST_F(DetailView, TheNoteFieldEmptiesOnlyWhenTheNoteIsStored)
{
    // A completed meeting with no transcript, whose ended page still has the note field.
    Meeting past = storedMeeting(QStringLiteral("Retro"), MeetingStatus::completed);
    store.saveMeeting(past);
    vm->loadMeetings();
    show(past.id);
    ASSERT_TRUE(waitForPage("endedStateView"));

    // Blank text stays and stores nothing; the button does what Return does.
    type(QStringLiteral("   "));
    // The button takes the same path as Return; blank text leaves the field as typed and stores no
    // note.
    click("submitNoteButton");
    EXPECT_EQ(fieldText(), QStringLiteral("   "));
    EXPECT_TRUE(store.fetchNotes(past.id).empty());

    // A store that refuses the note: the text stays for another try.
    raw("CREATE TRIGGER refuse_notes BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // Emptied by hand because typing appends to what is already there.
    item("addNoteField")->setProperty("text", QString());
    type(QStringLiteral("  keep me  "));
    pressReturn();
    // The failure is reported through the view model's error text while the typed text stays for
    // another try.
    EXPECT_FALSE(vm->errorText().isEmpty());
    EXPECT_EQ(fieldText(), QStringLiteral("  keep me  "));

    raw("DROP TRIGGER refuse_notes;");
    // The error is cleared so the next check sees only what the retry sets.
    vm->clearError();
    // Submits the same text again now that the store accepts notes.
    click("submitNoteButton");
    EXPECT_EQ(fieldText(), QString()) << vm->errorText().toStdString();
    const auto notes = store.fetchNotes(past.id);
    ASSERT_EQ(notes.size(), 1u);
    // The stored content ends with a line feed and the trimmed text.
    EXPECT_TRUE(notes[0].content.endsWith(QStringLiteral("\nkeep me")));
}

TEST_F(DetailView, AnotherMeetingOnTheSamePageStartsFresh)
{
    Meeting a = storedMeeting(QStringLiteral("First"), MeetingStatus::completed);
    Meeting b = storedMeeting(QStringLiteral("Second"), MeetingStatus::completed);
    store.saveMeeting(a);
    store.saveMeeting(b);
    // A note saved for the second meeting only, so its appearance proves the page shows the
    // selected meeting's notes.
    Note noteB;
    noteB.id = Uuid::create();
    noteB.meetingID = b.id;
    noteB.content = QStringLiteral("only in the second");
    noteB.createdAt = Instant::fromSecondsSince1970(1'741'185'000);
    noteB.updatedAt = noteB.createdAt;
    store.saveNote(noteB);
    vm->loadMeetings();

    show(a.id);
    ASSERT_TRUE(waitForPage("endedStateView"));
    EXPECT_FALSE(shown("notesCard"));
    // Half-typed text on the first meeting must not follow the user to the second.
    type(QStringLiteral("half a thought"));
    detail->setProperty("meetingId", Uuid::toText(b.id));
    // The same ended page is reused for the second meeting, so the switch is seen through the
    // title.
    ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == QStringLiteral("Second"); }));
    EXPECT_EQ(pageName(), QStringLiteral("endedStateView"));
    EXPECT_EQ(fieldText(), QString());
    ASSERT_TRUE(waitUntil([&] { return shown("notesCard"); }));
    EXPECT_EQ(text("noteRow"), QStringLiteral("only in the second"));

    // A meeting that is not in the list: no page, the empty detail instead.
    detail->setProperty("meetingId", Uuid::toText(Uuid::create()));
    EXPECT_EQ(page(), nullptr);
    QQuickItem* placeholder = findItem(detail, "meetingDetailPlaceholder");
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(isShown(placeholder));
}

TEST_F(DetailView, TheCompletePageFallsBackSectionBySection)
{
    // Enhanced notes with nothing in them and no transcript.
    Meeting m = storedMeeting(QStringLiteral("Quiet"), MeetingStatus::completed);
    store.saveMeeting(m);
    EnhancedNote note;
    note.id = Uuid::create();
    note.meetingID = m.id;
    note.generatedAt = Instant::fromSecondsSince1970(1'741'185'000);
    store.saveEnhancedNote(note);
    // A transcript without segments.
    Meeting n = storedMeeting(QStringLiteral("Silent"), MeetingStatus::completed);
    store.saveMeeting(n);
    store.saveTranscript(transcriptOf(n.id, 0));
    // Copies the empty note, then gives it its own id and meeting, so both meetings open on the
    // complete page.
    EnhancedNote other = note;
    other.id = Uuid::create();
    other.meetingID = n.id;
    store.saveEnhancedNote(other);
    vm->loadMeetings();

    show(m.id);
    ASSERT_TRUE(waitForPage("completeStateView"));
    // The summary stays empty instead of showing a fallback sentence.
    EXPECT_EQ(text("summaryText"), QString());  // an empty summary is not the fallback
    EXPECT_TRUE(shown("noDecisionsText"));
    EXPECT_EQ(text("noDecisionsText"), QStringLiteral("No decisions recorded."));
    EXPECT_TRUE(shown("noActionItemsText"));
    // An empty topic list hides the whole section instead of showing a fallback.
    EXPECT_FALSE(shown("topicsSection"));
    EXPECT_FALSE(shown("notesCard"));
    EXPECT_TRUE(shown("noTranscriptText"));
    EXPECT_EQ(text("noTranscriptText"), QStringLiteral("Transcript not available."));
    // The note field is shown even with no notes card.
    EXPECT_TRUE(shown("addNoteField"));

    detail->setProperty("meetingId", Uuid::toText(n.id));
    ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == QStringLiteral("Silent"); }));
    // A transcript with no segments is still a transcript: the section shows, with no fallback
    // text and no rows.
    EXPECT_FALSE(shown("noTranscriptText"));
    EXPECT_TRUE(shown("transcriptSection"));
    EXPECT_TRUE(findItems(page(), "completeTranscriptRow").isEmpty());

    // The first note typed here makes the notes section appear.
    type(QStringLiteral("follow up"));
    pressReturn();
    EXPECT_TRUE(waitUntil([&] { return shown("notesCard"); }));
}

TEST_F(DetailView, ALongTranscriptBuildsOnlyTheRowsInView)
{
    Meeting m = storedMeeting(QStringLiteral("All hands"), MeetingStatus::completed);
    store.saveMeeting(m);
    // Three thousand segments, far more than a tall window holds.
    store.saveTranscript(transcriptOf(m.id, 3000));
    EnhancedNote note = enhancedNoteOf(m.id, QStringLiteral("Long one."));
    store.saveEnhancedNote(note);
    vm->loadMeetings();

    show(m.id);
    ASSERT_TRUE(waitForPage("completeStateView"));
    auto* list = item("completeTranscriptList");
    ASSERT_TRUE(list);
    // The list's count covers every segment while fewer than 200 delegates are built, so rows are
    // only created near the view.
    EXPECT_EQ(list->property("count").toInt(), 3000);
    const auto built = findItems(page(), "completeTranscriptRow");
    EXPECT_GT(built.size(), 0);
    EXPECT_LT(built.size(), 200);
    // Every row names its speaker on the complete page.
    EXPECT_EQ(textOf(findItem(built[0], "transcriptSpeaker")), QStringLiteral("Speaker 1"));
}

TEST_F(DetailView, TheLifecycleTakesOnAPastMeetingOnlyWhenItIsFree)
{
    Meeting past = storedMeeting(QStringLiteral("Quarterly review"), MeetingStatus::completed);
    // The transcript is set on the meeting value itself and never stored.
    past.transcript = transcriptOf(past.id, 2);
    Meeting draft = storedMeeting(QStringLiteral("Later"), MeetingStatus::draft);
    MeetingLifecycleCoordinator& lifecycle = vm->lifecycleCoordinator();

    // A draft is refused and adopts nothing.
    EXPECT_FALSE(lifecycle.adoptFinishedMeeting(draft));
    EXPECT_FALSE(current());

    vm->loadMeetings();
    const Meeting live = vm->createMeeting(QStringLiteral("Live one"), MeetingType::standup);
    LifecycleTest::run(vm->runStartRecording(live));
    ASSERT_TRUE(speech.hear(QStringLiteral("heard live"), 0, 1));
    ASSERT_TRUE(waitUntil([&] { return vm->liveSegments().size() == 1; }));
    // Refused while another meeting records with live segments; the current meeting stays the live
    // one.
    EXPECT_FALSE(lifecycle.adoptFinishedMeeting(past));
    EXPECT_EQ(current(), live.id);

    LifecycleTest::run(vm->runStopRecording());
    ASSERT_EQ(vm->phase(), MeetingPhase::ended);
    // Accepted once the recording has ended: the past meeting becomes current and the phase stays
    // ended.
    ASSERT_TRUE(lifecycle.adoptFinishedMeeting(past));
    EXPECT_EQ(current(), past.id);
    EXPECT_EQ(vm->phase(), MeetingPhase::ended);
    // The last recording's live segments are not the past meeting's.
    EXPECT_TRUE(vm->liveSegments().isEmpty());
    ASSERT_TRUE(vm->transcript());
    // Two segments, those set on the meeting value, with the last recording's live segments
    // cleared.
    EXPECT_EQ(vm->transcript()->segments.size(), 2u);
}

// The list is loaded without transcripts: the detail reads the selected meeting's own, whole and
// in order, also after it was let go while the user looked through many other meetings.
TEST_F(DetailView, TheSelectedMeetingShowsItsWholeStoredTranscript)
{
    std::vector<Meeting> history;
    // Fourteen meetings an hour apart; meeting i has 12 + i segments whose texts start with "m<i>
    // line", so every meeting's transcript differs in length and text.
    for (int i = 0; i < 14; ++i) {
        Meeting m = storedMeeting(QStringLiteral("Meeting %1").arg(i), MeetingStatus::completed);
        m.startTime = m.startTime.addingSeconds(i * 3600.0);
        store.saveMeeting(m);
        store.saveTranscript(transcriptOf(m.id, 12 + i, QStringLiteral("m%1 line").arg(i)));
        history.push_back(m);
    }
    vm->loadMeetings();
    // The list holds no transcripts after loading; the detail must read each from the store.
    for (const Meeting& m : vm->meetings())
        ASSERT_FALSE(m.transcript) << "the list read a transcript at start";

    // Every row's TextRole text in model order.
    auto rowsOf = [&](TranscriptRowsModel* model) {
        QStringList texts;
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->data(model->index(r), TranscriptRowsModel::TextRole).toString();
        return texts;
    };
    auto expected = [](int i) {
        QStringList texts;
        for (int s = 0; s < 12 + i; ++s)
            texts << QStringLiteral("m%1 line %2").arg(i).arg(s + 1);
        return texts;
    };

    show(history[0].id);
    ASSERT_TRUE(waitForPage("endedStateView"));
    // The controller published by the root; its transcript rows are compared directly rather than
    // through delegates.
    auto* controller = detail->property("controller").value<MeetingDetailController*>();
    ASSERT_TRUE(controller);
    EXPECT_EQ(rowsOf(controller->transcriptRows()), expected(0));
    // Meeting 0 has 12 segments: ten rows and "+ 2 more segments".
    EXPECT_EQ(findItems(page(), "transcriptRow").size(), 10);
    EXPECT_EQ(text("moreSegmentsText"), QStringLiteral("+ 2 more segments"));

    // Through every other meeting and back: each shows its own transcript.
    for (int i = 1; i < int(history.size()); ++i) {
        detail->setProperty("meetingId", Uuid::toText(history[std::size_t(i)].id));
        ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == history[std::size_t(i)].title; }));
        EXPECT_EQ(rowsOf(controller->transcriptRows()), expected(i)) << i;
    }
    // Back on the first meeting after all the others: its rows are still whole and in order.
    detail->setProperty("meetingId", Uuid::toText(history[0].id));
    ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == history[0].title; }));
    EXPECT_EQ(rowsOf(controller->transcriptRows()), expected(0));

    // Enhancing it sends its whole stored transcript to the model.
    ASSERT_TRUE(waitUntil([&] { return item("enhanceButton")->isEnabled(); })) << text("enhanceBlockedReason").toStdString();
    click("enhanceButton");
    ASSERT_TRUE(waitForPage("completeStateView", 10000)) << vm->errorText().toStdString();
    ASSERT_FALSE(server.requests().isEmpty());
    // The prompt carries the segments in their stored order, each speaker's turn a line opened
    // by its label (a line feed is written "\n" in the request's JSON).
    QStringList turns;
    for (int s = 0; s < 12; ++s)
        turns << QStringLiteral("Speaker %1: m0 line %2").arg(s % 2 + 1).arg(s + 1);
    EXPECT_TRUE(server.requests().last().body.contains(turns.join(QStringLiteral("\\n")).toUtf8()));
    // The complete page's list holds all twelve stored segments.
    EXPECT_EQ(item("completeTranscriptList")->property("count").toInt(), 12);
}

// A meeting's transcript saved by its stop while the user looks at another meeting is there when
// the user comes back, also when the meeting had been opened (and found empty) before it recorded.
TEST_F(DetailView, ATranscriptSavedWhileAnotherMeetingIsShownIsNotLost)
{
    Meeting past = storedMeeting(QStringLiteral("Quarterly review"), MeetingStatus::completed);
    store.saveMeeting(past);
    store.saveTranscript(transcriptOf(past.id, 3));
    vm->loadMeetings();
    // Created through the view model but not recording yet, so it first shows as prepared with no
    // transcript.
    const Meeting live = vm->createMeeting(QStringLiteral("Live one"), MeetingType::standup);

    show(live.id);
    ASSERT_TRUE(waitForPage("preparedStateView"));
    // The recording runs while the column shows this meeting, so the page has already seen it with
    // no transcript.
    LifecycleTest::run(vm->runStartRecording(live));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(speech.hear(QStringLiteral("heard %1").arg(i + 1), i, i + 0.8));
    ASSERT_TRUE(waitUntil([&] { return vm->liveSegments().size() == 4; }));

    // The column moves to the past meeting before the stop, so the transcript is saved while
    // another meeting is shown.
    detail->setProperty("meetingId", Uuid::toText(past.id));
    ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == past.title; }));
    LifecycleTest::run(vm->runStopRecording());
    ASSERT_EQ(vm->phase(), MeetingPhase::ended);
    EXPECT_EQ(findItems(page(), "transcriptRow").size(), 3);  // still the past meeting's own

    // Back to the meeting that was recorded: its saved transcript, not the empty one read before.
    detail->setProperty("meetingId", Uuid::toText(live.id));
    ASSERT_TRUE(waitForPage("endedStateView"));
    ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == live.title; }));
    // The controller's rows hold the four heard segments, not the empty transcript seen before the
    // recording.
    auto* controller = detail->property("controller").value<MeetingDetailController*>();
    ASSERT_EQ(controller->transcriptRows()->rowCount(), 4);
    // The meeting's list entry now carries the saved transcript with its four segments.
    const auto listed = std::find_if(vm->meetings().begin(), vm->meetings().end(), [&](const Meeting& m) { return m.id == live.id; });
    ASSERT_NE(listed, vm->meetings().end());
    ASSERT_TRUE(listed->transcript);
    EXPECT_EQ(listed->transcript->segments.size(), 4u);

    // And after a reload of the list (the window shown again) it comes from the store.
    vm->loadMeetings();
    ASSERT_TRUE(waitUntil([&] { return controller->transcriptRows()->rowCount() == 4; }));
    EXPECT_EQ(store.fetchTranscript(live.id)->segments.size(), 4u);
}

// A meeting stored as several transcript rows is decoded off the main thread. Meanwhile its page
// says that the transcript is being read, never that it has none, and it cannot be enhanced yet;
// another meeting opened meanwhile shows its own transcript, also when the first one's arrives;
// back on the first, its whole transcript shows, and the store holds it as one row.
TEST_F(DetailView, ATranscriptBeingReadIsSaidSoAndNeverShowsOnAnotherMeeting)
{
    // With this set, the store writes a meeting's several transcript rows back as one after
    // reading them; the end of each round expects one row.
    store.setWritesFoldedRowsBack(true);
    // Every row's TextRole text in model order.
    auto rowsOf = [](TranscriptRowsModel* model) {
        QStringList texts;
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->data(model->index(r), TranscriptRowsModel::TextRole).toString();
        return texts;
    };
    // Two rounds, with a fresh pair of meetings each: without an enhanced note the meeting opens
    // on the ended page, with one on the complete page.
    for (const bool enhanced : {false, true}) {
        SCOPED_TRACE(enhanced ? "the complete page" : "the ended page");
        Meeting many = storedMeeting(QStringLiteral("Saved three times"), MeetingStatus::completed);
        store.saveMeeting(many);
        // Three rows of twelve segments each, texts "pass <n> line <k>", created a second apart; 3
        // × 12 = 36 segments in all.
        for (int row = 0; row < 3; ++row) {
            const Transcript t = transcriptOf(many.id, 12, QStringLiteral("pass %1 line").arg(row + 1));
            // Positional values: row id, meeting id, the segments as compact JSON, language and
            // created seconds.
            raw(QStringLiteral("INSERT INTO transcripts VALUES ('%1', '%2', '%3', 'en-US', %4)")
                    .arg(Uuid::toText(t.id), Uuid::toText(many.id), QString::fromUtf8(Json::compact(Transcript::segmentsToJson(t.segments))))
                    .arg(1'741'185'000 + row)
                    .toUtf8()
                    .constData());
        }
        if (enhanced)
            store.saveEnhancedNote(enhancedNoteOf(many.id, QStringLiteral("Three passes.")));
        Meeting other = storedMeeting(QStringLiteral("Another one"), MeetingStatus::completed);
        store.saveMeeting(other);
        store.saveTranscript(transcriptOf(other.id, 2, QStringLiteral("other line")));
        // The calendar read that comes with the list shapes its events on a worker thread: it ends
        // before the gate is set for the transcript's.
        QSignalSpy calendarRead(vm.get(), &MeetingViewModel::calendarEventsChanged);
        vm->loadMeetings();
        ASSERT_TRUE(waitUntil([&] { return calendarRead.count() > 0; }));

        // Set up before show() so the transcript read for the first meeting stops at the gate;
        // entered() says the worker got there and release() lets it go on.
        WorkerGate gate;
        show(many.id);
        ASSERT_TRUE(waitForPage(enhanced ? "completeStateView" : "endedStateView"));
        ASSERT_TRUE(waitUntil([&] { return gate.entered(); }));
        auto* controller = detail->property("controller").value<MeetingDetailController*>();
        ASSERT_TRUE(controller);
        settleFrame();
        // While the read is held, the controller reports loading and the page shows no "no
        // transcript" text.
        EXPECT_TRUE(controller->transcriptLoading());
        EXPECT_FALSE(shown("noTranscriptText"));
        const auto rows = findItems(page(), enhanced ? "completeTranscriptRow" : "transcriptRow");
        // One placeholder row reading "Loading transcript…" with its speaker hidden.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(textOf(findItem(rows[0], "transcriptText")), QStringLiteral("Loading transcript…"));
        EXPECT_FALSE(isShown(findItem(rows[0], "transcriptSpeaker")));
        if (!enhanced) {
            EXPECT_FALSE(shown("moreSegmentsText"));
            // The ended page blocks enhancement until the transcript shows and says so.
            EXPECT_FALSE(item("enhanceButton")->isEnabled());
            EXPECT_EQ(text("enhanceBlockedReason"), QStringLiteral("The transcript is still being read. Enhance the meeting once it shows."));
        }

        // Another meeting opened while the first's read is still held shows its own two rows.
        detail->setProperty("meetingId", Uuid::toText(other.id));
        ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == other.title; }));
        EXPECT_EQ(rowsOf(controller->transcriptRows()), (QStringList{"other line 1", "other line 2"}));
        gate.release();
        // After the release, the first meeting's read completes while the other meeting is on
        // screen.
        ASSERT_TRUE(waitUntil([&] { return !vm->isTranscriptLoading(many.id); }));
        LifecycleTest::drainEvents();
        EXPECT_EQ(text("meetingTitle"), other.title);
        // The arriving transcript does not replace the shown meeting's rows or title.
        EXPECT_EQ(rowsOf(controller->transcriptRows()), (QStringList{"other line 1", "other line 2"}));
        EXPECT_EQ(findItems(page(), "transcriptRow").size(), 2);

        detail->setProperty("meetingId", Uuid::toText(many.id));
        ASSERT_TRUE(waitUntil([&] { return text("meetingTitle") == many.title; }));
        EXPECT_FALSE(controller->transcriptLoading());
        // All 36 segments of the three rows, the last row's segments first.
        EXPECT_EQ(controller->transcriptRows()->rowCount(), 36);
        EXPECT_EQ(rowsOf(controller->transcriptRows()).first(), QStringLiteral("pass 3 line 1"));
        settleFrame();
        EXPECT_FALSE(shown("noTranscriptText"));
        if (!enhanced)
            EXPECT_EQ(text("moreSegmentsText"), QStringLiteral("+ 26 more segments"));
        // The three rows have been written back as one.
        EXPECT_EQ(transcriptRowsOf(path, many.id), 1);
        // Dropped so the next round's show() builds a fresh view.
        view.reset();
    }
}

namespace {

// The item's rectangle in the window's coordinates.
QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Long enough to wrap over several lines in the narrowed window, so a handful of notes outgrows
// the notes card.
const QString kLongNote = QStringLiteral(
    "Follow up with the platform team about the installer for older machines, and ask whether the "
    "signing keys can arrive before Wednesday so that the release notes go out in time");

}  // namespace

// However many notes are typed, the recording page keeps its title, date, toolbar and a good
// part of the live transcript in view; the notes card scrolls, showing the newest note.
TEST_F(DetailView, ManyLongNotesNeverCoverTheToolbarOrTheTranscript)
{
    vm->loadMeetings();
    // A title long enough to wrap over several lines, pushing the toolbar down.
    const Meeting meeting = vm->createMeeting(QStringLiteral("Release planning with a title long enough to wrap onto a "
                                                             "second line and then a third one in this window"),
                                              MeetingType::other);
    show(meeting.id);
    // Resized after show(), narrower and shorter than the fixture's default, so space on the page
    // is tight.
    view->resize(760, 720);
    LifecycleTest::run(vm->runStartRecording(meeting));
    ASSERT_TRUE(waitForPage("recordingStateView"));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(speech.hear(QStringLiteral("sentence %1 of the meeting").arg(i + 1), i, i + 0.8));

    // Two rounds, ten and then twenty-four notes; the second adds to the first round's.
    for (int notes : {10, 24}) {
        // Keeps adding kLongNote until the first manual note holds that many lines, counted as
        // line feeds plus one: ten lines means nine line feeds.
        while (int(vm->manualNotes().size()) < 1 || vm->manualNotes().front().content.count(u'\n') + 1 < notes)
            vm->addNote(kLongNote, meeting.id);
        ASSERT_TRUE(waitUntil([&] { return shown("notesCard"); }));
        settleFrame();
        SCOPED_TRACE(notes);

        const QRectF pageRect = sceneRect(page());
        const QRectF toolbar = sceneRect(item("recordingToolbar"));
        const QRectF transcript = sceneRect(item("liveTranscriptPanel"));
        QQuickItem* scroll = item("recordingNotesScroll");
        ASSERT_TRUE(scroll);
        const QRectF notesArea = sceneRect(scroll);
        const QRectF bar = sceneRect(item("addNoteField"));

        // Top to bottom without overlaps: toolbar, transcript, notes, note bar.
        EXPECT_TRUE(pageRect.contains(toolbar));
        // Each part ends at or above the top of the next: toolbar, transcript, notes, note bar.
        EXPECT_LE(toolbar.bottom(), transcript.top());
        EXPECT_LE(transcript.bottom(), notesArea.top());
        EXPECT_LE(notesArea.bottom(), bar.top());
        EXPECT_TRUE(pageRect.contains(sceneRect(item("meetingStartTime"))));
        EXPECT_TRUE(sceneRect(item("meetingTitle")).bottom() <= toolbar.top());
        // A useful part of the transcript: at least half of what lies between toolbar and bar.
        EXPECT_GE(transcript.height(), (bar.top() - toolbar.bottom()) / 2 - 32);
        EXPECT_GE(transcript.height(), 160);
        // The card holds more than it shows, and shows its newest note.
        EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
        // Scrolled to the end within a pixel, so the newest note is the one in view.
        EXPECT_NEAR(scroll->property("contentY").toDouble(),
                    scroll->property("contentHeight").toDouble() - scroll->height(), 1.0);

        // The controls still answer where they are drawn.
        click("pauseResumeButton");
        ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::paused; }));
        click("pauseResumeButton");
        ASSERT_TRUE(waitUntil([&] { return vm->phase() == MeetingPhase::recording; }));
    }

    // The "Transcribing..." row, the end of the list, is whole in the room the notes left.
    QQuickItem* list = item("transcriptList");
    QQuickItem* cursor = item("transcribingCursor");
    ASSERT_TRUE(list && cursor);
    settleFrame();
    const QRectF listRect = sceneRect(list);
    const QRectF cursorRect = sceneRect(cursor);
    // The cursor lies within the list, with half a pixel of tolerance at each end.
    EXPECT_GE(cursorRect.top(), listRect.top() - 0.5);
    EXPECT_LE(cursorRect.bottom(), listRect.bottom() + 0.5);

    click("stopRecordingButton");
    EXPECT_TRUE(waitForPage("endedStateView"));
}

// A long topic wraps inside its chip and the chips wrap inside the card; a long speaker name
// keeps to its column, so the words beside it stay on the card.
TEST_F(DetailView, LongTopicsAndSpeakerNamesStayInsideTheirCards)
{
    Meeting m = storedMeeting(QStringLiteral("Planning"), MeetingStatus::completed);
    Transcript t = transcriptOf(m.id, 3);
    // A speaker name far wider than a third of the row.
    t.segments[0].speaker = QStringLiteral("Dr. Maximiliane Auguste von Hohenzollern-Sigmaringen (Platform Engineering)");
    store.saveMeeting(m);
    store.saveTranscript(t);
    EnhancedNote note = enhancedNoteOf(m.id, QStringLiteral("Summary."));
    // Eight topics; the sixth, at index 5, is one word wider than the card.
    note.topics = {QStringLiteral("Release"), QStringLiteral("Installer for the older machines in the Berlin office"),
                   QStringLiteral("Budget"), QStringLiteral("Dark theme"), QStringLiteral("Hiring"),
                   QStringLiteral("Supercalifragilisticexpialidocious-release-readiness-checklist-review-and-sign-off-"
                                  "for-the-enterprise-customers"),
                   QStringLiteral("Support"), QStringLiteral("Documentation")};
    store.saveEnhancedNote(note);
    vm->loadMeetings();

    show(m.id);
    // Narrowed after show() so several chips cannot share a line.
    view->resize(520, 1500);
    ASSERT_TRUE(waitForPage("completeStateView"));
    settleFrame();

    const QRectF card = sceneRect(item("topicsSection"));
    const auto chips = findItems(page(), "topicChip");
    ASSERT_EQ(chips.size(), note.topics.size());
    QSet<int> rows;
    for (QQuickItem* chip : chips) {
        const QRectF r = sceneRect(chip);
        // Each chip keeps 16 px from both card edges, with half a pixel of tolerance.
        EXPECT_LE(r.right(), card.right() - 16 + 0.5) << textOf(chip).toStdString();
        EXPECT_GE(r.left(), card.left() + 16 - 0.5);
        // Distinct top edges mean distinct lines of chips.
        rows.insert(int(r.top()));
    }
    EXPECT_GT(rows.size(), 1);  // wrapped onto further lines
    // The one-word topic wider than the card wraps inside its own chip.
    QQuickItem* widest = chips[5];
    EXPECT_GT(findItem(widest, "topicText")->property("lineCount").toInt(), 1);

    const auto rowsInList = findItems(page(), "completeTranscriptRow");
    ASSERT_FALSE(rowsInList.isEmpty());
    QQuickItem* first = rowsInList.front();
    QQuickItem* speaker = findItem(first, "transcriptSpeaker");
    QQuickItem* words = findItem(first, "transcriptText");
    ASSERT_TRUE(speaker && words);
    const QRectF transcriptCard = sceneRect(item("transcriptSection"));
    // The speaker column takes at most a third of the row, plus a pixel.
    EXPECT_LE(sceneRect(speaker).width(), sceneRect(first).width() / 3 + 1);
    EXPECT_LE(sceneRect(words).right(), transcriptCard.right() + 0.5);
    // The words keep more than 100 px beside it and end inside the transcript card.
    EXPECT_GT(sceneRect(words).width(), 100);
    // Wrapped over several lines rather than cut.
    EXPECT_GT(speaker->property("lineCount").toInt(), 1);  // the whole name, on several lines
}

// Every text the pages draw stands out from what lies beneath it, in both themes.
TEST_F(DetailView, ThePagesTextsAreReadableInBothThemes)
{
    Meeting done = storedMeeting(QStringLiteral("Quarterly review"), MeetingStatus::completed);
    store.saveMeeting(done);
    // Twelve segments, more than the ended page lists, so the overflow text is drawn too.
    store.saveTranscript(transcriptOf(done.id, 12));
    EnhancedNote note = enhancedNoteOf(done.id, QStringLiteral("Release moves to Friday."));
    note.keyDecisions = {QStringLiteral("Ship on Friday")};
    // One action item with every field filled and one with the optional fields empty, so both row
    // variants are drawn.
    note.actionItems = {ActionItem{Uuid::create(), QStringLiteral("Send the plan"), QStringLiteral("Ana"),
                                   Instant::fromSecondsSince1970(1'741'185'000), false},
                        ActionItem{Uuid::create(), QStringLiteral("Book the room"), std::nullopt, std::nullopt, true}};
    note.topics = {QStringLiteral("Release"), QStringLiteral("Budget")};
    store.saveEnhancedNote(note);
    Meeting ended = storedMeeting(QStringLiteral("Design sync"), MeetingStatus::completed);
    store.saveMeeting(ended);
    store.saveTranscript(transcriptOf(ended.id, 12));
    vm->loadMeetings();

    // Every page is checked in each theme; the theme is set before the view is built.
    for (const char* theme : {"Light", "Dark"}) {
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        SCOPED_TRACE(theme);
        // A new meeting each round, since the previous round's recording has ended.
        const Meeting live = vm->createMeeting(QStringLiteral("Live one"), MeetingType::standup);
        show(done.id);
        ASSERT_TRUE(waitForPage("completeStateView"));
        settleFrame();
        // An empty report means no drawn text on the page was found unreadable against what lies
        // beneath it.
        EXPECT_EQ(qmltest::unreadableReport(page()), "");

        detail->setProperty("meetingId", Uuid::toText(ended.id));
        ASSERT_TRUE(waitForPage("endedStateView"));
        settleFrame();
        EXPECT_EQ(qmltest::unreadableReport(page()), "");

        detail->setProperty("meetingId", Uuid::toText(live.id));
        ASSERT_TRUE(waitForPage("preparedStateView"));
        settleFrame();
        EXPECT_EQ(qmltest::unreadableReport(page()), "");
        LifecycleTest::run(vm->runStartRecording(live));
        ASSERT_TRUE(waitForPage("recordingStateView"));
        ASSERT_TRUE(speech.hear(QStringLiteral("heard live"), 0, 1));
        // A note makes the notes card appear on the recording page, so its texts are checked too.
        vm->addNote(QStringLiteral("A note"), live.id);
        ASSERT_TRUE(waitUntil([&] { return shown("notesCard"); }));
        settleFrame();
        EXPECT_EQ(qmltest::unreadableReport(page()), "");
        // The paused page is checked as well, since its controls change.
        LifecycleTest::run(vm->runPauseRecording());
        settleFrame();
        EXPECT_EQ(qmltest::unreadableReport(page()), "");
        LifecycleTest::run(vm->runStopRecording());
        ASSERT_TRUE(waitForPage("endedStateView"));
        settleFrame();
        EXPECT_EQ(qmltest::unreadableReport(page()), "");
        // Dropped so the next theme's show() builds a fresh view.
        view.reset();
    }
    // Restores Light because the theme is shared by every later test.
    ThemeManager::shared().setPreferenceName(QStringLiteral("Light"));
}
