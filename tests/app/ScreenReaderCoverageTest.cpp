// How much of what the app shows a screen reader gets: the app's windows over a real
// MeetingViewModel (fake captures and speech back-end, real store, the loopback language-model
// server) walked through its main states, each state's shown texts set against the nodes a
// screen reader reads (AccessibilityAudit::coverage). The figure is printed with what is missing.
#include "FakeLanguageModelServer.h"
#include "LifecycleEnvironment.h"
#include "TestSupport.h"
#include "app/AppController.h"
#include "app/MeetingShellAdapter.h"
#include "app/NoUpdater.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"
#include "views/common/AccessibilityAudit.h"
#include "views/recording/FloatingPlayerPanel.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/QmlPlugins.h"

namespace {

// The body the fake server's held chat-completion reply carries, so enhancement ends with a
// summary, action items, topics and decisions for the complete meeting and the enhanced note to
// show.
const QByteArray kAnswer =
    R"({"summary":"The budget review starts next week.","actionItems":["Ana sends the plan"],)"
    R"("topics":["Budget"],"decisions":["Review next week"]})";

// Builds the app over fakes in SetUp, walks it through its states in the test, and sums what each
// state shows and what a screen reader hears into `total` and `report`.
struct ScreenReaderCoverage : ::testing::Test {
    // The app's own store (in the test's private data folder): the notes library reads it.
    DatabaseManager& store = DatabaseManager::shared();
    FakeLanguageModelServer server;
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    // Held by pointer so SetUp can build it after the settings are chosen and TearDown can destroy
    // it in a set order.
    std::unique_ptr<MeetingViewModel> model;
    std::unique_ptr<MeetingShellAdapter> shell;
    QQmlEngine engine;
    NoUpdater updater;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<FloatingPlayerPanel> panel;

    // Sum over every measured state; `report` keeps one line per state plus one per missing text,
    // printed at the end.
    AccessibilityAudit::Coverage total;
    QStringList report;

    void SetUp() override
    {
        // Both audio sources, so the fake microphone and system audio are both in play.
        settings.setAudioSource(AudioSourceSetting::systemAndMic);
        // Auto-enhance off: the test starts enhancement itself, after the fake server is set to
        // hold its answer.
        settings.setAutoEnhanceAfterRecording(false);
        // The floating indicator on, so the floating panel appears once recording starts.
        settings.setShowFloatingIndicator(true);
        // Onboarding not done, so the main window opens with the onboarding sheet to measure.
        settings.setHasCompletedOnboarding(false);
        model = std::make_unique<MeetingViewModel>(store, speech, mic, system,
                                                   fakeEnvironment(settings, server.endpoint(), QStringLiteral("test-model")));
        shell = std::make_unique<MeetingShellAdapter>(*model);
        engine.addImportPath(QStringLiteral("qrc:/"));
        controller = std::make_unique<AppController>(engine, *shell, updater, nullptr, settings);
        // A quit handler that does nothing keeps a quit request from ending the app under test.
        controller->setQuitHandler([] {});
    }
    void TearDown() override
    {
        // The test marks onboarding done midway; this puts the setting back to how SetUp left it.
        settings.setHasCompletedOnboarding(false);
        // Torn down in reverse of construction: the panel and shell were built over the model and
        // the controller over the shell.
        panel.reset();
        controller.reset();
        shell.reset();
        model.reset();
        waitUntil([] { return false; }, 50);  // cancelled loops end on a later turn
    }

    // Counts what `window` shows in this state and what of it a screen reader gets.
    void measure(const char* state, QQuickWindow* window)
    {
        // A condition that never holds makes this a plain wait of the whole timeout, as in
        // TearDown.
        waitUntil([] { return false; }, 300);  // laid out and drawn
        ASSERT_NE(window, nullptr) << state;
        const AccessibilityAudit::Coverage got = AccessibilityAudit::coverage(window);
        EXPECT_GT(got.shown, 0) << state << " shows no text";
        total += got;
        // One line per state, for example "a recording: 18 of 20".
        report << QStringLiteral("%1: %2 of %3").arg(QString::fromLatin1(state)).arg(got.heard()).arg(got.shown);
        for (const QString& text : got.missing)
            report << QStringLiteral("    missing: ") + text;
    }
};

}  // namespace

// The states a person meets on a first day: the onboarding's pages, the meeting list, a meeting
// from prepared to complete, the notes and the assistant, the sheets, the settings, the tray
// popover and the floating panel.
TEST_F(ScreenReaderCoverage, AScreenReaderGetsAtLeastNineTenthsOfTheTextsShown)
{
    controller->showMainWindow();
    QQuickWindow* main = controller->mainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !shell->meetingIds().isEmpty(); }));
    // The main window's state object: setting its properties switches the section, the selected
    // meeting and the new-meeting sheet.
    QObject* state = main->findChild<QObject*>(QStringLiteral("mainWindowState"));
    ASSERT_NE(state, nullptr);

    // The onboarding, page by page.
    QObject* onboarding = nullptr;
    // The onboarding model may appear after the window does, so the lookup retries and the
    // assignment inside the condition keeps what it found.
    ASSERT_TRUE(waitUntil([&] { return (onboarding = main->findChild<QObject*>(QStringLiteral("onboardingModel"))) != nullptr; }));
    const char* pages[] = {"onboarding: welcome", "onboarding: language model", "onboarding: permissions", "onboarding: ready"};
    // Each page is measured and then advanced; the labels only name the pages in the order
    // `advance` passes through them.
    for (const char* page : pages) {
        measure(page, main);
        QMetaObject::invokeMethod(onboarding, "advance");
    }
    settings.setHasCompletedOnboarding(true);
    QObject* sheet = main->findChild<QObject*>(QStringLiteral("onboardingSheet"));
    ASSERT_NE(sheet, nullptr);
    // Marking onboarding done hides the sheet; measuring before then would count its texts with
    // the meeting list.
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));

    measure("the meeting list", main);
    state->setProperty("selectedMeetingId", shell->meetingIds().last());
    measure("a past sample meeting", main);
    state->setProperty("showingNewMeeting", true);
    measure("the new-meeting sheet", main);
    state->setProperty("showingNewMeeting", false);

    const Meeting prepared = model->createMeeting(QStringLiteral("Budget review"), MeetingType::review);
    const QString id = Uuid::toText(prepared.id);
    // A new meeting reaches the shell's list on a later turn, so the id is awaited before it is
    // selected.
    ASSERT_TRUE(waitUntil([&] { return shell->meetingIds().contains(id); }));
    state->setProperty("selectedMeetingId", id);
    measure("a prepared meeting", main);

    // Built before recording starts so the panel can show itself once recording begins; the lambda
    // gives the main window as it is at call time.
    panel = std::make_unique<FloatingPlayerPanel>(*model, settings, engine, [&] { return controller->mainWindow(); });
    model->startRecording(id);
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::recording; }));
    // A line of speech from 0.1 to 1.5 in the fake back-end, so the recording shows transcript
    // text.
    ASSERT_TRUE(speech.hear(QStringLiteral("the budget review starts next week"), 0.1, 1.5));
    model->addNote(QStringLiteral("Ana owns the plan"), id);
    measure("a recording", main);
    ASSERT_TRUE(waitUntil([&] { return panel->isShown(); }));
    measure("the floating panel", panel->window());
    controller->showPopover(QRect(800, 0, 24, 24));
    ASSERT_TRUE(waitUntil([&] { return controller->popoverWindow() && controller->popoverWindow()->isVisible(); }));
    measure("the tray popover while recording", controller->popoverWindow());
    controller->hidePopover();

    shell->togglePauseResume();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::paused; }));
    measure("a paused meeting", main);

    shell->stopRecording();
    // Ended alone is not enough: the fake microphone must also have stopped before the next step.
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::ended && !mic.recording; }));
    measure("an ended meeting", main);

    // The model thinks until the test lets it answer.
    server.setHandler([](const FakeLanguageModelServer::Request& request) {
        FakeLanguageModelServer::Reply reply;
        if (request.method == "GET" && request.path.endsWith("/models")) {
            reply.body = FakeLanguageModelServer::modelsBody({QStringLiteral("test-model")});
        } else if (request.method == "POST" && request.path.endsWith("/chat/completions")) {
            reply.body = FakeLanguageModelServer::chatBody(kAnswer);
            // Held: the reply waits until `releaseHeld`, so the enhancing state lasts long enough
            // to be measured.
            reply.held = true;
        } else {
            // Any other request gets 404.
            reply.status = 404;
        }
        return reply;
    });
    model->enhance();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::enhancing; }));
    measure("an enhancing meeting", main);
    // Released only once a request is actually held; releasing earlier would find nothing held and
    // the reply would then wait with no release to come.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() > 0; }, 10000));
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::complete; }, 10000));
    measure("a complete meeting", main);

    state->setProperty("selectedSection", "Notes");
    measure("the notes library", main);
    QObject* notes = main->findChild<QObject*>(QStringLiteral("notesViewModel"));
    ASSERT_NE(notes, nullptr);
    auto* items = qobject_cast<QAbstractListModel*>(notes->property("unifiedItems").value<QObject*>());
    ASSERT_NE(items, nullptr);
    // Selects the library's first item of `kind` ("enhanced" or "standalone").
    auto select = [&](const char* kind) {
        const QHash<int, QByteArray> roles = items->roleNames();
        // Roles are looked up by name because the model fixes their numbers.
        const int idRole = roles.key("itemId"), kindRole = roles.key("kind");
        for (int row = 0; row < items->rowCount(); ++row) {
            const QModelIndex at = items->index(row);
            if (at.data(kindRole).toString() == QLatin1String(kind)) {
                notes->setProperty("selectedItemID", at.data(idRole));
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return select("enhanced"); }));
    measure("an enhanced note in the notes", main);
    bool saved = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(notes, "saveNewNote", Q_RETURN_ARG(bool, saved), Q_ARG(QString, QStringLiteral("Call the venue"))));
    // After the new note is saved, the library lists a standalone item for the editor state.
    ASSERT_TRUE(waitUntil([&] { return select("standalone"); }));
    measure("a note in the editor", main);

    state->setProperty("selectedSection", "Assistant");
    measure("the assistant", main);

    controller->showSettingsWindow();
    ASSERT_TRUE(waitUntil([&] { return controller->settingsWindow() && controller->settingsWindow()->isVisible(); }));
    // Tall enough to show every card at once.
    controller->settingsWindow()->resize(600, 2600);
    measure("the settings", controller->settingsWindow());

    // With nothing shown the share is 0, so the check fails rather than dividing by zero; for
    // example 180 heard of 200 shown gives 0.9 and passes, while 179 gives 89.5% and fails.
    const double share = total.shown > 0 ? double(total.heard()) / total.shown : 0.0;
    const QString figure = QStringLiteral("A screen reader gets %1 of the %2 texts shown (%3%)")
                               .arg(total.heard())
                               .arg(total.shown)
                               .arg(share * 100.0, 0, 'f', 1);
    // Printed whether or not the check passes, with each state's counts and missing texts.
    std::printf("%s\n  %s\n", qPrintable(figure), qPrintable(report.join(QStringLiteral("\n  "))));
    EXPECT_GE(share, 0.9) << figure.toStdString();
}
