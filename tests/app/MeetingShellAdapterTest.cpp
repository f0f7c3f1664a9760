// The shell's face of the application state over a real MeetingViewModel (fake captures and
// speech back-end, real store): what the window and tray read and the operations they call.
#include "LifecycleEnvironment.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"
#include "app/AppController.h"
#include "app/MeetingShellAdapter.h"
#include "views/common/AccessibilityAudit.h"
#include "app/NoUpdater.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/QmlPlugins.h"

namespace {
// The app's windows over a test's application state: the main window shown, its meetings listed.
struct ShownApp {
    QQmlEngine engine;
    NoUpdater updater;
    std::unique_ptr<AppController> controller;
    QQuickWindow* window = nullptr;
    QObject* state = nullptr;  // the main window's state (section, selected meeting, sheet)
};

struct MeetingShellAdapterTest : ::testing::Test {
    QTemporaryDir dir;
    DatabaseManager store{dir.filePath("lirra.sqlite3")};
    FakeSpeechService speech;
    FakeMicrophone mic;
    FakeSystemAudio system;
    UserSettings settings;
    std::unique_ptr<MeetingViewModel> model;
    std::unique_ptr<MeetingShellAdapter> shell;

    void SetUp() override
    {
        settings.setAudioSource(AudioSourceSetting::systemAndMic);
        settings.setAutoEnhanceAfterRecording(false);
        model = std::make_unique<MeetingViewModel>(store, speech, mic, system, fakeEnvironment(settings));
        shell = std::make_unique<MeetingShellAdapter>(*model);
    }
    // Shows the main window of an onboarded app; `app.state` stays null when it does not show.
    void showMainWindow(ShownApp& app)
    {
        settings.setHasCompletedOnboarding(true);
        app.engine.addImportPath(QStringLiteral("qrc:/"));
        app.controller = std::make_unique<AppController>(app.engine, *shell, app.updater, nullptr, settings);
        app.controller->setQuitHandler([] {});
        app.controller->showMainWindow();
        app.window = app.controller->mainWindow();
        if (app.window && waitUntil([&] { return !shell->meetingIds().isEmpty(); }))
            app.state = app.window->findChild<QObject*>(QStringLiteral("mainWindowState"));
    }
    void TearDown() override
    {
        shell.reset();
        model.reset();
        waitUntil([] { return false; }, 50);  // cancelled loops end on a later turn
    }
};
}  // namespace

TEST_F(MeetingShellAdapterTest, LoadsTheLibraryAndFollowsAMeetingThroughPauseAndStop)
{
    QSignalSpy meetings(shell.get(), &ShellViewModel::meetingsChanged);
    QSignalSpy phase(shell.get(), &ShellViewModel::phaseChanged);
    QSignalSpy current(shell.get(), &ShellViewModel::currentMeetingChanged);
    shell->loadMeetings();
    ASSERT_TRUE(waitUntil([&] { return !shell->meetingIds().isEmpty(); }));
    EXPECT_GE(meetings.count(), 1);
    EXPECT_EQ(shell->meetingIds().size(), int(store.fetchMeetings().size()));
    EXPECT_EQ(shell->phase(), MeetingPhase::idle);
    EXPECT_TRUE(shell->currentMeetingId().isEmpty());

    shell->startQuickMeeting();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::recording; }));
    EXPECT_GE(phase.count(), 1);
    EXPECT_GE(current.count(), 1);
    const QString id = shell->currentMeetingId();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_FALSE(shell->currentMeetingTitle().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return mic.recording; }));

    shell->togglePauseResume();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::paused; }));
    shell->togglePauseResume();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::recording; }));
    EXPECT_EQ(shell->currentMeetingId(), id) << "resume continues the same meeting";

    shell->stopRecording();
    // The phase leaves recording first; the captures stop as the stop goes on.
    ASSERT_TRUE(waitUntil([&] { return shell->phase() != MeetingPhase::recording && !mic.recording; }));
    EXPECT_TRUE(shell->meetingIds().contains(id));
}

TEST_F(MeetingShellAdapterTest, AFailedStartIsReportedAndCanBeDismissed)
{
    QSignalSpy errors(shell.get(), &ShellViewModel::errorChanged);
    mic.failNextStart = true;
    shell->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return !shell->error().isEmpty(); }));
    EXPECT_GE(errors.count(), 1);
    EXPECT_NE(shell->phase(), MeetingPhase::recording);
    shell->clearError();
    EXPECT_TRUE(shell->error().isEmpty());
}

// The main window over the real application state while meetings start from each place a
// person starts them: the log stays free of QML warnings (a binding loop on the detail column
// was logged at every start).
TEST_F(MeetingShellAdapterTest, RecordingsStartFromEveryPlaceWithoutAQmlWarning)
{
    LogCapture log;
    ShownApp app;
    showMainWindow(app);
    ASSERT_NE(app.state, nullptr);
    QObject* state = app.state;

    auto recordAndStop = [&](const char* where, const std::function<void()>& start) {
        SCOPED_TRACE(where);
        start();
        ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::recording; }));
        ASSERT_TRUE(waitUntil([&] { return state->property("detailMeetingId").toString() == shell->currentMeetingId(); }));
        waitUntil([] { return false; }, 200);  // the detail page and its transcript show
        shell->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return shell->phase() != MeetingPhase::recording && !mic.recording; }));
        waitUntil([] { return false; }, 200);
    };
    recordAndStop("from the meeting list, nothing selected", [&] { shell->startQuickMeeting(); });
    recordAndStop("from the notes section", [&] {
        state->setProperty("selectedSection", "Notes");
        shell->startQuickMeeting();
    });
    recordAndStop("with another meeting shown", [&] {
        state->setProperty("selectedMeetingId", shell->meetingIds().last());
        shell->startQuickMeeting();
    });
    recordAndStop("a prepared meeting from its own page", [&] {
        const Meeting prepared = model->createMeeting(QStringLiteral("Planned"), MeetingType::review);
        ASSERT_TRUE(waitUntil([&] { return shell->meetingIds().contains(Uuid::toText(prepared.id)); }));
        state->setProperty("selectedMeetingId", Uuid::toText(prepared.id));
        waitUntil([] { return false; }, 100);
        model->startRecording(Uuid::toText(prepared.id));
    });
    for (const LogCapture::Line& line : log.lines())
        EXPECT_FALSE(line.message.contains(QStringLiteral(".qml:"))) << line.message.toStdString();
}

// A meeting made in the new-meeting sheet without recording opens at once, selected; its page's
// "Ctrl+R to start" then starts it, also when another meeting ended in this session before.
TEST_F(MeetingShellAdapterTest, ANewMeetingOpensAndCtrlRStartsItAfterAnotherEnded)
{
    ShownApp app;
    showMainWindow(app);
    ASSERT_NE(app.state, nullptr);
    QQuickWindow* window = app.window;
    QObject* state = app.state;
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    shell->startQuickMeeting();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::recording; }));
    shell->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::ended && !mic.recording; }));

    state->setProperty("showingNewMeeting", true);
    QQuickItem* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = qmltest::findItem(window->contentItem(), "newMeetingView")) != nullptr; }));
    QObject* form = sheet->property("form").value<QObject*>();
    ASSERT_NE(form, nullptr);
    form->setProperty("title", QStringLiteral("Planning"));
    QString created;
    ASSERT_TRUE(QMetaObject::invokeMethod(form, "create", Q_RETURN_ARG(QString, created)));
    ASSERT_FALSE(created.isEmpty());
    EXPECT_FALSE(state->property("showingNewMeeting").toBool());
    EXPECT_EQ(state->property("selectedMeetingId").toString(), created);
    EXPECT_EQ(state->property("detailMeetingId").toString(), created);
    QQuickItem* hint = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (hint = qmltest::findItem(window->contentItem(), "startShortcutHint")) != nullptr; }));
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Ctrl+R to start"));
    EXPECT_EQ(shell->phase(), MeetingPhase::ended) << "the other meeting is still the current one";

    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::recording; }));
    EXPECT_EQ(shell->currentMeetingId(), created);
    shell->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::ended && !mic.recording; }));
}

// Every state the main window reaches without a recording, and the recording's own, read as a
// screen reader reads them: every text shown is in the accessibility tree, every control has a
// name and a Tab press reaches it.
TEST_F(MeetingShellAdapterTest, EveryStateOfTheMainWindowIsReadableAndOperableByKeyboard)
{
    ShownApp app;
    showMainWindow(app);
    ASSERT_NE(app.state, nullptr);
    QQuickWindow* window = app.window;
    QObject* state = app.state;
    auto check = [&](const char* where, QQuickWindow* shown = nullptr) {
        waitUntil([] { return false; }, 300);  // laid out and drawn
        const QStringList problems = qmltest::accessibilityProblems(shown ? shown : window);
        EXPECT_TRUE(problems.isEmpty()) << where << ":\n  " << problems.join("\n  ").toStdString();
    };
    check("the meeting list");
    state->setProperty("selectedMeetingId", shell->meetingIds().first());
    check("a sample meeting");
    state->setProperty("selectedSection", "Notes");
    check("the notes");
    state->setProperty("selectedSection", "Assistant");
    check("the assistant");
    state->setProperty("selectedSection", "Meetings");
    state->setProperty("showingNewMeeting", true);
    check("the new-meeting sheet");
    state->setProperty("showingNewMeeting", false);
    shell->startQuickMeeting();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::recording; }));
    ASSERT_TRUE(speech.hear(QStringLiteral("the budget review starts next week"), 0.1, 1.5));
    check("a recording");
    shell->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return shell->phase() == MeetingPhase::ended && !mic.recording; }));
    check("an ended meeting");
    app.controller->showSettingsWindow();
    QQuickWindow* settingsWindow = app.controller->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    ASSERT_TRUE(waitUntil([&] { return settingsWindow->isExposed() || settingsWindow->isVisible(); }));
    check("the settings", settingsWindow);
    // The theme in use reads as the checked one of the three.
    int checkedThemes = 0;
    for (const AccessibilityAudit::Node& n : AccessibilityAudit::tree(settingsWindow)) {
        if (n.checkable && n.checked && QStringList{"System", "Light", "Dark"}.contains(n.name))
            ++checkedThemes;
    }
    EXPECT_EQ(checkedThemes, 1);
}
