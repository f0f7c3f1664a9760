// Pictures of the five detail pages, for looking at them: the sample meetings (the enhanced
// standup, the ended 1:1, the draft brainstorm), a complete meeting with a long transcript, an
// ended and a complete one whose transcript of several rows is still being read, a
// recording meeting with live segments and notes, one being enhanced, one waiting for another
// meeting's enhancement and a long one being written part by part, and one with the longest
// note the enhancer keeps, in the light or the dark theme. Over the real application state and
// store, with the tests' fake captures and speech back-end and the loopback model server.
// Usage: detail_scenes <Light|Dark> <out dir>.
#include "FakeLanguageModelServer.h"
#include "LifecycleEnvironment.h"
#include "WorkerGate.h"
#include "SceneSupport.h"
#include "lifecycle/EnhancementCoordinator.h"
#include "lifecycle/MeetingLifecycleCoordinator.h"
#include "lifecycle/MeetingViewModel.h"
#include "lifecycle/NoteEnhancer.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_DetailPlugin)

namespace {

// Six sentences that the long transcripts cycle through (index i % 6) and that the recording
// scenes speak in order.
const char* kSentences[] = {
    "Let's start with the launch checklist and see what is still open.",
    "The installer work is done, we only need the signing keys from operations.",
    "Support wants the release notes two days before we ship.",
    "I can draft them tomorrow if someone sends me the list of fixes.",
    "Marketing asked whether the dark theme makes it into this release.",
    "It does, the last contrast issues were fixed on Monday.",
};

// Builds count segments for the meeting. Each is 3.5 s long and segment i starts at i * 4 s, so
// the 3000th starts at 11996 s. Speakers cycle through "Speaker 1" to "Speaker 3".
Transcript longTranscript(const QUuid& meetingID, int count)
{
    Transcript t;
    t.id = Uuid::create();
    t.meetingID = meetingID;
    t.language = QStringLiteral("en-US");
    t.createdAt = Instant::now();
    for (int i = 0; i < count; ++i) {
        TranscriptSegment s;
        s.id = Uuid::create();
        s.text = QString::fromUtf8(kSentences[i % 6]);
        s.startTime = i * 4.0;
        s.endTime = i * 4.0 + 3.5;
        s.confidence = 0.9;
        s.speaker = QStringLiteral("Speaker %1").arg(i % 3 + 1);
        t.segments.push_back(s);
    }
    return t;
}

// One transcript row written beside the store, as an earlier version could leave several.
void insertTranscriptRow(const QString& path, const Transcript& t, double createdAt)
{
    // Opens the store's SQLite file directly, not through DatabaseManager, so several rows can be
    // written for one meeting. The five values are the id, the meeting id, the segments as compact
    // JSON, a fixed language and the creation time.
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    const QByteArray id = Uuid::toText(t.id).toUtf8(), meeting = Uuid::toText(t.meetingID).toUtf8();
    const QByteArray segments = Json::compact(Transcript::segmentsToJson(t.segments));
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK
        || sqlite3_prepare_v2(db, "INSERT INTO transcripts VALUES (?, ?, ?, 'en-US', ?)", -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot write the transcript row");
    // SQLITE_TRANSIENT makes SQLite copy each buffer at bind time, so the byte arrays need not
    // outlive the statement. Lengths are passed explicitly, so no terminator is needed.
    sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, meeting.constData(), int(meeting.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, segments.constData(), int(segments.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, createdAt);
    // The statement and the connection are released before rc is checked, so a failed step still
    // closes the file before the throw.
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("cannot write the transcript row");
}

}  // namespace

int main(int argc, char** argv)
{
    // scenes::prepare runs before the QApplication is built. When scenes::start yields no
    // arguments, the program exits with status 2.
    scenes::prepare();
    QApplication app(argc, argv);
    const std::optional<scenes::Arguments> arguments = scenes::start("detail_scenes");
    if (!arguments)
        return 2;
    const QString& lower = arguments->lower;
    const QDir& out = arguments->out;

    QTemporaryDir dir;
    // The database lives in a temporary directory that is removed when dir is destroyed at the end
    // of main. The store, declared later, is destroyed first.
    DatabaseManager store(dir.filePath("lirra.sqlite3"));
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    // Microphone only and no automatic enhancement after a stop, so an enhancement starts only
    // where enhanceCurrentMeeting is called below.
    settings.setAudioSource(AudioSourceSetting::micOnly);
    settings.setAutoEnhanceAfterRecording(false);
    FakeLanguageModelServer server;
    // The server handler reads these flags on every request; the scenes flip them to change the
    // server's behaviour between pictures.
    bool failing = false;
    bool smallContext = false;  // a server with a context of 2048 tokens that answers when told to
    // The order of the branches matters: the model list, then the context-size endpoints, then the
    // small-context replies, then failing, then the slow default. With smallContext set, chat
    // requests are held even if failing is also set. The context endpoints answer 404, except
    // /props while smallContext is set, which returns 200 with the 2048 body.
    server.setHandler([&failing, &smallContext](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        if (request.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        } else if (request.path == "/props" || request.path == "/api/show") {
            reply.status = smallContext && request.path == "/props" ? 200 : 404;
            reply.body = R"({"default_generation_settings":{"n_ctx":2048}})";
        } else if (smallContext) {
            reply.body = FakeLanguageModelServer::chatBody(
                R"({"summary":"Part of the meeting.","actionItems":[],"topics":["Release"],"decisions":[]})");
            // A held reply waits until server.releaseHeld(), so the scene controls how many parts
            // of an enhancement finish.
            reply.held = true;
        } else if (failing) {
            reply.status = 503;
            reply.body = R"({"error":{"message":"model is loading"}})";
        } else {
            reply.delayMs = 60000;  // stays enhancing while the picture is taken
        }
        return reply;
    });

    MeetingViewModel vm(store, speech, mic, system,
                        fakeEnvironment(settings, server.endpoint(), QStringLiteral("test-model"), QStringLiteral("Built-in Microphone")));
    vm.loadMeetings();  // the sample meetings

    // A complete meeting with a long transcript and action items.
    Meeting allHands = vm.createMeeting(QStringLiteral("Launch readiness review"), MeetingType::review);
    // The status and an end time one hour after the start are written through the store. The
    // loadMeetings call further down makes the view model see them, with the saved transcript and
    // notes.
    allHands.status = MeetingStatus::completed;
    allHands.endTime = allHands.startTime.addingSeconds(3600);
    store.updateMeeting(allHands);
    store.saveTranscript(longTranscript(allHands.id, 3000));
    EnhancedNote notes;
    notes.id = Uuid::create();
    notes.meetingID = allHands.id;
    notes.summary = QStringLiteral("The release is on track for Friday. Signing keys and release notes are the last open "
                                   "items; the dark theme ships with this release.");
    notes.keyDecisions = {QStringLiteral("Ship on Friday if the signing keys arrive by Wednesday"),
                          QStringLiteral("Release notes go to support two days before the release")};
    // The three items cover the subtitle cases: due a day later and open, due a day earlier and
    // completed, and one with neither an assignee nor a due date.
    notes.actionItems = {ActionItem{Uuid::create(), QStringLiteral("Send the list of fixes for the release notes"),
                                    QStringLiteral("Ana"), Instant::now().addingSeconds(86400), false},
                         ActionItem{Uuid::create(), QStringLiteral("Fix the last contrast issues"), QStringLiteral("Bo"),
                                    Instant::now().addingSeconds(-86400), true},
                         ActionItem{Uuid::create(), QStringLiteral("Ask operations for the signing keys"), std::nullopt,
                                    std::nullopt, false}};
    notes.topics = {QStringLiteral("Release"), QStringLiteral("Installer"), QStringLiteral("Dark theme")};
    notes.generatedAt = Instant::now();
    store.saveEnhancedNote(notes);
    vm.loadMeetings();

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // The root object is resized with the view, so the page takes the window's 860 by 750.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Lirra/Views/Detail/MeetingDetailView.qml")));
    // QML load errors go to stderr, and the program exits with status 1.
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.resize(860, 750);
    QQuickItem* detail = view.rootObject();
    // The view model is set before show(), so the page has its data when it first draws.
    detail->setProperty("viewModel", QVariant::fromValue<QObject*>(&vm));
    view.show();

    // Returns the first meeting in the view model's list whose title starts with prefix. A missing
    // title throws, which ends the program.
    auto findByTitle = [&](const QString& prefix) {
        for (const Meeting& m : vm.meetings())
            if (m.title.startsWith(prefix))
                return m;
        throw std::runtime_error("no such meeting");
    };
    // Setting the id as text switches the page to that meeting. spin with a predicate that is
    // never true waits the full 700 ms. Files are named detail-<name>-<theme>.png.
    auto shoot = [&](const Meeting& m, const QString& name) {
        detail->setProperty("meetingId", Uuid::toText(m.id));
        scenes::spin([] { return false; }, 700);  // let the page settle and draw
        view.grabWindow().save(out.filePath(QStringLiteral("detail-%1-%2.png").arg(name, lower)));
    };

    // A control of the page shown with the keyboard's focus on it, as Tab leaves it.
    auto shootFocused = [&](const char* control, const QString& name) {
        // The page item is read again each time because it changes with the meeting. A control not
        // found by objectName is skipped, and no picture is saved for it.
        auto* page = detail->property("page").value<QQuickItem*>();
        auto* target = page ? page->findChild<QQuickItem*>(QString::fromLatin1(control)) : nullptr;
        if (!target)
            return;
        // TabFocusReason makes the control show its focus as after a Tab, not as after a click.
        target->forceActiveFocus(Qt::TabFocusReason);
        scenes::spin([] { return false; }, 300);
        view.grabWindow().save(out.filePath(QStringLiteral("detail-%1-%2.png").arg(name, lower)));
    };

    shoot(findByTitle(QStringLiteral("Sample: Product Brainstorm")), QStringLiteral("prepared"));
    shootFocused("startRecordingButton", QStringLiteral("prepared-focus-start"));
    shoot(findByTitle(QStringLiteral("Sample: 1:1")), QStringLiteral("ended"));
    shootFocused("enhanceButton", QStringLiteral("ended-focus-enhance"));
    shoot(findByTitle(QStringLiteral("Sample: Weekly Team Standup")), QStringLiteral("complete"));
    shoot(findByTitle(QStringLiteral("Launch readiness review")), QStringLiteral("complete-long"));
    // Further down the same page: the end of the sections and the transcript rows.
    auto* page = detail->property("page").value<QQuickItem*>();
    if (auto* list = page ? page->findChild<QQuickItem*>(QStringLiteral("completeTranscriptList")) : nullptr) {
        // Scrolls the complete page's transcript list so that row 6 sits at its top.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 6), Q_ARG(int, 1 /* ListView.Beginning */));
        scenes::spin([] { return false; }, 500);
        view.grabWindow().save(out.filePath(QStringLiteral("detail-complete-long-transcript-%1.png").arg(lower)));
    }

    // Meetings an older version saved as several transcript rows, while their transcripts are
    // decoded off the main thread (the worker held until the picture is taken).
    for (const bool enhanced : {false, true}) {
        // The first pass leaves the meeting ended with no notes. The second gives it a copy of the
        // review's notes, so it shows as complete.
        Meeting many = vm.createMeeting(enhanced ? QStringLiteral("Budget review, saved three times")
                                                 : QStringLiteral("Hiring sync, saved three times"),
                                        MeetingType::review);
        many.status = MeetingStatus::completed;
        many.endTime = many.startTime.addingSeconds(1800);
        store.updateMeeting(many);
        for (int row = 0; row < 3; ++row) {
            const Transcript t = longTranscript(many.id, 20);
            // Three rows for the same meeting, 20 segments each, with createdAt values one second
            // apart.
            insertTranscriptRow(dir.filePath("lirra.sqlite3"), t, 1'741'185'000 + row);
        }
        if (enhanced) {
            EnhancedNote manyNotes = notes;
            manyNotes.id = Uuid::create();
            manyNotes.meetingID = many.id;
            store.saveEnhancedNote(manyNotes);
        }
        // After the reload, waits up to 5 s for calendarEventsChanged before the gate is set up
        // and the pictures taken.
        QSignalSpy calendarRead(&vm, &MeetingViewModel::calendarEventsChanged);
        vm.loadMeetings();
        scenes::spin([&] { return calendarRead.count() > 0; }, 5000);
        // The gate is created just before shoot and released only after this meeting's pictures.
        // The loop then waits up to 5 s for the meeting's transcript to stop loading before the
        // next pass.
        WorkerGate gate;
        shoot(findByTitle(many.title), enhanced ? QStringLiteral("complete-transcript-loading") : QStringLiteral("ended-transcript-loading"));
        // The complete page's transcript is at its foot.
        auto* page = detail->property("page").value<QQuickItem*>();
        // The list is looked for only on the enhanced pass; for the ended meeting this part is
        // skipped.
        if (auto* list = enhanced && page ? page->findChild<QQuickItem*>(QStringLiteral("completeTranscriptList")) : nullptr) {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            scenes::spin([] { return false; }, 500);
            view.grabWindow().save(out.filePath(QStringLiteral("detail-complete-transcript-loading-end-%1.png").arg(lower)));
        }
        gate.release();
        scenes::spin([&] { return !vm.isTranscriptLoading(many.id); }, 5000);
    }

    // Long content: topics and speaker names wider than the card.
    Meeting wide = vm.createMeeting(QStringLiteral("Partner onboarding with the procurement, legal and security teams of "
                                                   "Northwind Traders"),
                                    MeetingType::discovery);
    wide.status = MeetingStatus::completed;
    wide.endTime = wide.startTime.addingSeconds(5400);
    store.updateMeeting(wide);
    Transcript wideTranscript = longTranscript(wide.id, 40);
    // Every third segment (0, 3, ... 39) gets an over-long speaker name.
    for (int i = 0; i < 40; i += 3)
        wideTranscript.segments[i].speaker = QStringLiteral("Dr. Maximiliane Auguste von Hohenzollern-Sigmaringen (Legal)");
    store.saveTranscript(wideTranscript);
    EnhancedNote wideNotes = notes;
    wideNotes.id = Uuid::create();
    wideNotes.meetingID = wide.id;
    // Six topics, several of them longer than one line of the card.
    wideNotes.topics = {QStringLiteral("Security questionnaire for the single sign-on integration"), QStringLiteral("Pricing"),
                        QStringLiteral("Data residency in the European Union and Switzerland"), QStringLiteral("Timeline"),
                        QStringLiteral("Procurement"), QStringLiteral("Legal review of the master services agreement")};
    store.saveEnhancedNote(wideNotes);
    vm.loadMeetings();
    shoot(findByTitle(QStringLiteral("Partner onboarding")), QStringLiteral("complete-wide"));
    // Down to the topics, which wrap inside their card.
    if (auto* page = detail->property("page").value<QQuickItem*>()) {
        auto* list = page->findChild<QQuickItem*>(QStringLiteral("completeTranscriptList"));
        auto* topics = page->findChild<QQuickItem*>(QStringLiteral("topicsSection"));
        if (list && topics) {
            auto* content = list->property("contentItem").value<QQuickItem*>();
            // contentY is set from the topics section's offset within the list's content item,
            // minus 200, so the section appears 200 px below the top of the view.
            list->setProperty("contentY", topics->mapToItem(content, QPointF(0, 0)).y() - 200);
            scenes::spin([] { return false; }, 500);
            view.grabWindow().save(out.filePath(QStringLiteral("detail-complete-wide-topics-%1.png").arg(lower)));
        }
    }
    // Looks the page and its list up again, then scrolls so that row 2 starts at the top.
    if (auto* list = detail->property("page").value<QQuickItem*>()
                         ? detail->property("page").value<QQuickItem*>()->findChild<QQuickItem*>(QStringLiteral("completeTranscriptList"))
                         : nullptr) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 2), Q_ARG(int, 1 /* ListView.Beginning */));
        scenes::spin([] { return false; }, 500);
        view.grabWindow().save(out.filePath(QStringLiteral("detail-complete-wide-transcript-%1.png").arg(lower)));
    }

    // The longest note the enhancer keeps: an answer far beyond its limits, as a model that
    // rambles might give, mapped by the enhancer itself.
    Meeting longest = vm.createMeeting(QStringLiteral("Architecture review of the storage layer"), MeetingType::review);
    longest.status = MeetingStatus::completed;
    longest.endTime = longest.startTime.addingSeconds(3600);
    store.updateMeeting(longest);
    store.saveTranscript(longTranscript(longest.id, 20));
    {
        const QString rambling = QStringLiteral("We went through the storage layer from the write path to the backups, "
                                                "weighed the options for the index once more and agreed on the next steps. ");
        QJsonArray items;
        QJsonArray decisions;
        QJsonArray topics;
        // The 15 action items and 10 decisions each repeat the sentence ten times after their
        // label, and the 10 topics repeat it once. The summary repeats it 200 times.
        for (int i = 0; i < 15; ++i)
            items.append(QStringLiteral("Action %1: ").arg(i + 1) + rambling.repeated(10));
        for (int i = 0; i < 10; ++i) {
            decisions.append(QStringLiteral("Decision %1: ").arg(i + 1) + rambling.repeated(10));
            topics.append(QStringLiteral("Topic %1, the write-ahead log, its checkpoints, compaction and the backups of ").arg(i + 1)
                          + rambling);
        }
        // What is saved is the note as makeEnhancedNote returns it for this meeting, not the raw
        // JSON.
        EnhancedNote bounded = NoteEnhancer::makeEnhancedNote(
            QJsonObject{{"summary", rambling.repeated(200)}, {"actionItems", items}, {"topics", topics}, {"decisions", decisions}},
            longest.id);
        store.saveEnhancedNote(bounded);
    }
    vm.loadMeetings();
    shoot(findByTitle(QStringLiteral("Architecture review")), QStringLiteral("complete-longest"));
    if (auto* page = detail->property("page").value<QQuickItem*>()) {
        auto* list = page->findChild<QQuickItem*>(QStringLiteral("completeTranscriptList"));
        auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
        // For each section the list scrolls so the section starts 40 px below the top of the view.
        // A missing list or section skips that picture.
        for (const char* section : {"decisionsSection", "topicsSection"}) {
            auto* item = page->findChild<QQuickItem*>(QLatin1String(section));
            if (!content || !item)
                continue;
            list->setProperty("contentY", item->mapToItem(content, QPointF(0, 0)).y() - 40);
            scenes::spin([] { return false; }, 500);
            view.grabWindow().save(out.filePath(QStringLiteral("detail-complete-longest-%1-%2.png").arg(QLatin1String(section), lower)));
        }
    }

    // A recording meeting with a long title and many long notes: the toolbar and the transcript
    // keep their room, the notes scroll.
    const Meeting busy = vm.createMeeting(QStringLiteral("Incident review: the release pipeline stalled twice on Tuesday "
                                                         "and blocked the hotfix"),
                                          MeetingType::review);
    // The page is switched to the new meeting before recording starts, and LifecycleTest::run
    // carries out the start before speech is fed in.
    detail->setProperty("meetingId", Uuid::toText(busy.id));
    LifecycleTest::run(vm.runStartRecording(busy));
    for (int i = 0; i < 6; ++i)
        speech.hear(QString::fromUtf8(kSentences[i]), i * 4.0, i * 4.0 + 3.5);
    scenes::spin([&] { return vm.liveSegments().size() == 6; }, 5000);
    // 24 long notes, enough that the notes area has to scroll.
    for (int i = 0; i < 24; ++i)
        vm.addNote(QStringLiteral("Note %1: follow up with the platform team about the installer for older machines, "
                                  "and ask whether the signing keys arrive before Wednesday")
                       .arg(i + 1),
                   busy.id);
    shoot(busy, QStringLiteral("recording-many-notes"));
    LifecycleTest::run(vm.runStopRecording());

    // A recording meeting with live segments of both sides, not yet told apart, and a note.
    const Meeting live = vm.createMeeting(QStringLiteral("Design review: onboarding"), MeetingType::review);
    detail->setProperty("meetingId", Uuid::toText(live.id));
    // The dual source applies only to this start; the setting is put back to microphone only right
    // after it.
    settings.setAudioSource(AudioSourceSetting::systemAndMic);
    LifecycleTest::run(vm.runStartRecording(live));
    settings.setAudioSource(AudioSourceSetting::micOnly);
    scenes::spin([] { return false; }, 300);  // the system side's capture starts after the microphone's
    for (int i = 0; i < 6; ++i) {  // each line heard before the next is spoken, as in a meeting
        // The fourth argument is false for sentences 0 and 3 (i % 3 == 0) and true for the others.
        // Each line is awaited as a live segment before the next is heard.
        speech.hear(QString::fromUtf8(kSentences[i]), i * 4.0, i * 4.0 + 3.5, i % 3 != 0);
        scenes::spin([&] { return vm.liveSegments().size() == i + 1; }, 5000);
    }
    scenes::spin([&] { return vm.liveSegments().size() == 6; }, 5000);
    vm.addNote(QStringLiteral("Ask operations for the signing keys"), live.id);
    shoot(live, QStringLiteral("recording"));
    // The same meeting is pictured while recording, paused and ended, with each lifecycle step run
    // before the next picture.
    LifecycleTest::run(vm.runPauseRecording());
    shoot(live, QStringLiteral("paused"));
    LifecycleTest::run(vm.runResumeRecording());
    LifecycleTest::run(vm.runStopRecording());
    shoot(live, QStringLiteral("ended-current"));
    // The default server reply waits 60 s, so this enhancement is still running when it is
    // pictured.
    vm.enhanceCurrentMeeting();
    shoot(live, QStringLiteral("enhancing"));
    // A second meeting asked for meanwhile waits its turn.
    const Meeting waiting = findByTitle(QStringLiteral("Sample: 1:1"));
    // The 1:1 sample's transcript is loaded. If the lifecycle adopts it as the finished meeting,
    // an enhancement is asked for while the first one still runs.
    vm.loadTranscript(waiting.id);
    if (vm.lifecycleCoordinator().adoptFinishedMeeting(findByTitle(QStringLiteral("Sample: 1:1"))))
        vm.enhanceCurrentMeeting();
    shoot(waiting, QStringLiteral("enhancing-queued"));
    // Cancelling and draining events clears both jobs before the next scene.
    vm.enhancementCoordinator().cancel();
    LifecycleTest::drainEvents();

    // A meeting too long for the model's context, two parts into its enhancement.
    smallContext = true;
    // From here /props reports a 2048-token context and chat replies are held. The transcript has
    // 600 segments of the six sentences.
    Meeting longOne = vm.createMeeting(QStringLiteral("Quarterly planning (two hours)"), MeetingType::other);
    longOne.status = MeetingStatus::completed;
    longOne.endTime = longOne.startTime.addingSeconds(7200);
    store.updateMeeting(longOne);
    store.saveTranscript(longTranscript(longOne.id, 600));
    vm.loadMeetings();
    vm.loadTranscript(longOne.id);
    if (vm.lifecycleCoordinator().adoptFinishedMeeting(findByTitle(QStringLiteral("Quarterly planning"))))
        vm.enhanceCurrentMeeting();
    // Releases two held replies, waiting up to 10 s for each to arrive. It then waits for a third
    // request to be held, so two parts are done when the page is pictured.
    for (int released = 0; released < 2; ++released) {
        scenes::spin([&] { return server.heldCount() > 0; }, 10000);
        server.releaseHeld();
    }
    scenes::spin([&] { return server.heldCount() > 0; }, 10000);
    shoot(longOne, QStringLiteral("enhancing-parts"));
    // After the cancel, the reply still held is released and events are drained; smallContext then
    // goes back off.
    vm.enhancementCoordinator().cancel();
    server.releaseHeld();
    LifecycleTest::drainEvents();
    smallContext = false;
    // The live meeting becomes current again with its transcript loaded, so the enhancement below
    // runs on it.
    vm.loadTranscript(live.id);
    vm.lifecycleCoordinator().adoptFinishedMeeting(findByTitle(QStringLiteral("Design review: onboarding")));
    // A failed enhancement stays on the ended page with a retry.
    failing = true;
    // failing is set and smallContext is off, so every chat request gets a 503. The spin waits up
    // to 10 s for the failed state.
    vm.enhanceCurrentMeeting();
    scenes::spin([&] { return vm.enhancementState() == MeetingViewModel::EnhancementState::failed; }, 10000);
    shoot(live, QStringLiteral("ended-failed"));
    // Focus pictures of the two buttons on the failed enhancement.
    shootFocused("retryEnhancementButton", QStringLiteral("ended-failed-focus-retry"));
    shootFocused("dismissEnhancementFailureButton", QStringLiteral("ended-failed-focus-dismiss"));
    return 0;
}
