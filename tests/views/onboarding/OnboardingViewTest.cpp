#include "AudioTestSupport.h"
#include "FakeLanguageModelServer.h"
#include "TestSupport.h"

#include "lifecycle/LocalModelAvailability.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "platform/pulse/MicrophoneProbe.h"
#include "platform/pulse/PulseContext.h"
#include "settings/UserSettings.h"
#include "speech/WhisperModelDownload.h"
#include "views/onboarding/OnboardingModel.h"
#include "design/ThemeManager.h"

#include <QProcess>
#include <QQmlEngine>
#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include "QmlTestSupport.h"

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)

namespace {

using qmltest::findItem;

bool shown(QQuickItem* item) { return qmltest::isShown(item); }

// The onboarding as the first-run sheet shows it, in a window of the sheet's size, with the
// model server at `endpoint`.
struct OnboardingViewTest : ::testing::Test {
    UserSettings settings;
    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
    int settingsOpened = 0;

    void SetUp() override
    {
        settings.setHasCompletedOnboarding(false);
        engine.addImportPath(QStringLiteral("qrc:/"));
        LocalModelAvailability::setSettingsOpener([this] { ++settingsOpened; });
        qputenv(LocalLanguageModelClient::kModelVariable, "test-model");
    }
    void TearDown() override
    {
        view.reset();
        LocalModelAvailability::setSettingsOpener({});
        qunsetenv(LocalLanguageModelClient::kEndpointVariable);
        qunsetenv(LocalLanguageModelClient::kModelVariable);
        settings.setHasCompletedOnboarding(false);
    }

    void open(const QUrl& endpoint)
    {
        qputenv(LocalLanguageModelClient::kEndpointVariable, endpoint.toString().toUtf8());
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue<QObject*>(&settings)}});
        view->setSource(QUrl(QStringLiteral("qrc:/Lirra/Views/Onboarding/OnboardingView.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->resize(560, 640);
        view->show();
        view->requestActivate();
        ASSERT_TRUE(waitUntil([&] { return view->isExposed(); }));
        // The calendars are the test's: two, and no calendar application unless a test says so.
        model()->setCalendarRequest([this]() -> QCoro::Task<CalendarServiceCheck> {
            CalendarServiceCheck check;
            if (calendarCount) {
                check.outcome = CalendarServiceCheck::Outcome::calendars;
                check.calendars = *calendarCount;
            }
            co_return check;
        });
        model()->setCalendarApplicationFinder([this] { return calendarApplication; });
    }
    std::optional<int> calendarCount = 2;
    OnboardingModel::CalendarApplicationOffer calendarApplication;
    OnboardingModel* model() { return qobject_cast<OnboardingModel*>(view->rootObject()->property("model").value<QObject*>()); }
    QQuickItem* item(const QString& name) { return findItem(view->rootObject(), name); }
    QString text(const QString& name)
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    bool isShown(const QString& name) { return shown(item(name)); }
    QString accessibleName(const QString& name)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item(name));
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
    // Clicks the centre of the named control once it is on screen.
    void click(const QString& name)
    {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(waitUntil([&] { return shown(target = item(name)); })) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void waitForAnswer() { ASSERT_TRUE(waitUntil([&] { return !model()->checkingAvailability(); }, 8000)); }
    // Tab until the named button has the focus, as a keyboard user gets there.
    void tabTo(const QString& name)
    {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(waitUntil([&] { return shown(target = item(name)); })) << name.toStdString();
        for (int i = 0; i < 20 && !target->hasActiveFocus(); ++i)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        ASSERT_TRUE(target->hasActiveFocus()) << "Tab never reached " << name.toStdString();
    }
    // Whether the named control shows the keyboard focus (its ring is drawn).
    bool showsFocus(const QString& name)
    {
        QQuickItem* control = item(name);
        QQuickItem* ring = control ? findItem(control, QStringLiteral("focusRing")) : nullptr;
        return ring && ring->isVisible();
    }
    double sceneY(const QString& name) { return item(name)->mapToScene(QPointF(0, 0)).y(); }
};

// A port on 127.0.0.1 where nothing listens.
QUrl closedEndpoint()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port));
}

// The Whisper model's download into `models`, from a server that does not answer.
std::unique_ptr<WhisperModelDownload> unreachableDownload(const QTemporaryDir& models)
{
    WhisperModelDownload::Config config;
    config.modelName = QStringLiteral("openai_whisper-tiny");
    config.folder = models.path();
    config.downloader.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/m").arg(closedEndpoint().port()));
    return std::make_unique<WhisperModelDownload>(config);
}

}  // namespace

// All four pages with the model served on loopback and the microphone probed on the test
// sound server; the calendar answer is the test's, so no calendar application is started.
TEST_F(OnboardingViewTest, FourStepsWithAServedModelAndARealMicrophone)
{
    LIRRA_REQUIRE_PULSE();
    FakeLanguageModelServer server(QStringLiteral("test-model"));
    open(server.endpoint());
    QSignalSpy dismissed(view->rootObject(), SIGNAL(dismissed()));

    EXPECT_TRUE(isShown("welcomeStep"));
    EXPECT_EQ(text("onboardingAdvanceButton"), "Get Started");
    EXPECT_EQ(accessibleName("onboardingAdvanceButton"), "Get Started");
    EXPECT_NE(item("progressDot0")->property("color"), item("progressDot1")->property("color"));
    EXPECT_EQ(item("progressDot1")->property("color"), item("progressDot3")->property("color"));
    EXPECT_TRUE(text("welcomeParagraph").contains("on this computer"));
    EXPECT_TRUE(text("welcomeEnginesParagraph").contains("PocketSphinx"));
    EXPECT_TRUE(text("welcomeEnginesParagraph").contains("78 MB"));

    click("onboardingAdvanceButton");
    ASSERT_TRUE(waitUntil([&] { return isShown("localModelStep"); }));
    waitForAnswer();
    EXPECT_EQ(text("availabilityTitle"), "Local Model Ready");
    EXPECT_EQ(text("availabilityMessage"), "Your computer is ready for local AI processing with test-model.");
    EXPECT_FALSE(isShown("checkAgainButton"));
    EXPECT_EQ(text("onboardingAdvanceButton"), "Continue");
    EXPECT_EQ(accessibleName("onboardingAdvanceButton"), "Continue");

    click("onboardingAdvanceButton");
    ASSERT_TRUE(waitUntil([&] { return isShown("permissionsStep"); }));
    EXPECT_EQ(text("onboardingAdvanceButton"), "Continue");
    // Nothing to grant on Linux: the page names the devices a recording takes in, from the
    // (test) sound server: its default input "mic" and its default output "speakers".
    auto sound = PulseContext::shared();
    const QString mic = sound->source(QStringLiteral("mic"))->description;
    const QString speakers = sound->sink(QStringLiteral("speakers"))->description;
    ASSERT_FALSE(mic.isEmpty());
    EXPECT_EQ(text("microphoneDeviceRow_name"), mic);
    EXPECT_EQ(text("outputDeviceRow_name"), speakers);
    EXPECT_EQ(accessibleName("microphoneDeviceRow"), QStringLiteral("Microphone: %1").arg(mic));
    EXPECT_FALSE(isShown("recordingProblem"));
    EXPECT_FALSE(isShown("checkDevicesAgainButton"));
    EXPECT_EQ(item("grantMicrophoneButton"), nullptr);
    EXPECT_EQ(item("grantCalendarButton"), nullptr);
    // The calendars the desktop's calendar service holds; without a calendar application there
    // is nothing to open, only "Check Again".
    ASSERT_TRUE(waitUntil([&] { return text("calendarRow_name") == "2 calendars found"; }));
    EXPECT_EQ(text("calendarRow_title"), "Calendars");
    EXPECT_EQ(accessibleName("calendarRow"), "Calendars: 2 calendars found");
    EXPECT_FALSE(isShown("openCalendarApplicationButton"));
    EXPECT_TRUE(isShown("checkCalendarsAgainButton"));
    // (Once the page has faded in.)
    ASSERT_TRUE(waitUntil([&] { return qmltest::effectiveOpacity(item("permissionsStep")) == 1.0; }));
    EXPECT_EQ(qmltest::unreadableReport(view->rootObject()), "");

    // The default input becomes an output's monitor: a recording still takes the microphone the
    // server has, so the page goes on naming it and shows no problem; the same once it is back.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("speakers.monitor")}), 0);
    // (The page follows the same connection's change events, within the event that reports it.)
    ASSERT_TRUE(waitUntil([&] {
        const auto server = sound->serverInfo();
        return server && server->defaultSourceName == QLatin1String("speakers.monitor");
    }, 5000));
    EXPECT_FALSE(isShown("recordingProblem"));
    EXPECT_EQ(text("microphoneDeviceRow_name"), mic);
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("mic")}), 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto server = sound->serverInfo();
        return server && server->defaultSourceName == QLatin1String("mic");
    }, 5000));
    EXPECT_FALSE(isShown("recordingProblem"));
    EXPECT_EQ(text("microphoneDeviceRow_name"), mic);

    click("onboardingAdvanceButton");
    ASSERT_TRUE(waitUntil([&] { return isShown("readyStep"); }));
    EXPECT_FALSE(isShown("skipOnboardingButton"));
    EXPECT_EQ(text("onboardingAdvanceButton"), "Start Using Lirra Notes");
    EXPECT_EQ(item("progressDot0")->property("color"), item("progressDot3")->property("color"));
    EXPECT_FALSE(settings.hasCompletedOnboarding());

    click("onboardingAdvanceButton");
    EXPECT_TRUE(waitUntil([&] { return settings.hasCompletedOnboarding(); }));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(settingsOpened, 0);
}

// A server without the model: the page says what that means and offers this app's settings,
// where the model is set up, as often as asked; once the server has it, "Check Again" reads it.
TEST_F(OnboardingViewTest, ModelNotReadyOffersTheSettingsAndCheckAgainReadsIt)
{
    FakeLanguageModelServer server(QStringLiteral("test-model"));
    bool hasModel = false;
    server.setHandler([&hasModel](const FakeLanguageModelServer::Request&) {
        FakeLanguageModelServer::Reply reply;
        reply.body = FakeLanguageModelServer::modelsBody(hasModel ? QStringList{"test-model"} : QStringList{"other:1b"});
        return reply;
    });
    open(server.endpoint());
    click("onboardingAdvanceButton");
    waitForAnswer();
    EXPECT_EQ(text("availabilityTitle"), "Model Not Ready");
    EXPECT_TRUE(text("availabilityMessage").contains("test-model"));
    EXPECT_EQ(text("availabilityConsequence"),
              "Enhanced notes need this model; recording, transcripts and your own notes work without it.");
    EXPECT_EQ(text("onboardingAdvanceButton"), "Continue");

    click("openModelSettingsButton");
    click("openModelSettingsButton");
    EXPECT_EQ(settingsOpened, 2);
    EXPECT_TRUE(isShown("localModelStep"));

    hasModel = true;
    click("checkAgainButton");
    ASSERT_TRUE(waitUntil([&] { return text("availabilityTitle") == "Local Model Ready"; }, 8000));
    EXPECT_FALSE(isShown("checkAgainButton"));
    EXPECT_FALSE(isShown("openModelSettingsButton"));
    EXPECT_FALSE(isShown("availabilityConsequence"));
    click("onboardingAdvanceButton");
    EXPECT_TRUE(waitUntil([&] { return isShown("permissionsStep"); }));
    EXPECT_EQ(settingsOpened, 2);
}

// Nothing listening: the server-not-running page names its address and says that only
// enhanced notes need the server; "Continue" goes on to the next step, where "Skip for now"
// still skips the rest without asking for anything.
TEST_F(OnboardingViewTest, NoServerSaysWhatItMeansAndContinues)
{
    const QUrl endpoint = closedEndpoint();
    open(endpoint);
    QSignalSpy dismissed(view->rootObject(), SIGNAL(dismissed()));
    click("onboardingAdvanceButton");
    waitForAnswer();
    EXPECT_EQ(text("availabilityTitle"), "Language Model Server Not Running");
    EXPECT_EQ(text("availabilityMessage"),
              QStringLiteral("Start the local model server at %1 to use AI features.").arg(endpoint.toString()));
    EXPECT_EQ(text("availabilityConsequence"),
              "Enhanced notes need a local model server; recording, transcripts and your own notes work without one.");
    EXPECT_TRUE(isShown("availabilityConsequence"));
    EXPECT_TRUE(isShown("checkAgainButton"));
    EXPECT_TRUE(isShown("openModelSettingsButton"));
    EXPECT_EQ(text("onboardingAdvanceButton"), "Continue");
    ASSERT_TRUE(waitUntil([&] { return qmltest::effectiveOpacity(item("localModelStep")) == 1.0; }));
    EXPECT_EQ(qmltest::unreadableReport(view->rootObject()), "");

    click("onboardingAdvanceButton");
    ASSERT_TRUE(waitUntil([&] { return isShown("permissionsStep"); }));
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    click("skipOnboardingButton");
    EXPECT_TRUE(waitUntil([&] { return settings.hasCompletedOnboarding(); }));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(model()->micAuthorized());
    EXPECT_EQ(settingsOpened, 0);
}

// "Check Again" pressed by keyboard keeps the focus, with its ring, through the check it starts:
// a second Return checks again instead of going to a button the user cannot see.
TEST_F(OnboardingViewTest, CheckAgainByKeyboardKeepsTheFocusThroughTheCheck)
{
    open(closedEndpoint());
    click("onboardingAdvanceButton");
    waitForAnswer();
    tabTo("checkAgainButton");
    QSignalSpy checking(model(), &OnboardingModel::availabilityChanged);
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_FALSE(checking.isEmpty()) << "Return started no check";
    // While the check runs (the answer needs the event loop), the button is where it was.
    ASSERT_TRUE(model()->checkingAvailability());
    EXPECT_TRUE(isShown("checkAgainButton"));
    EXPECT_TRUE(item("checkAgainButton")->hasActiveFocus());
    EXPECT_TRUE(showsFocus("checkAgainButton"));
    waitForAnswer();
    EXPECT_EQ(text("availabilityTitle"), "Language Model Server Not Running");
    EXPECT_TRUE(item("checkAgainButton")->hasActiveFocus());
    EXPECT_TRUE(showsFocus("checkAgainButton"));
    checking.clear();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(checking.isEmpty()) << "the second Return did not check again";
    waitForAnswer();
    EXPECT_TRUE(isShown("localModelStep"));
    EXPECT_EQ(settingsOpened, 0);
}

// By keyboard alone: Return presses the focused button (not only the primary one) and the
// focused button shows it; with no button focused Return is the primary button. The primary
// button sits at the same height on every step, the last included. The calendar row opens the
// calendar application and counts again.
TEST_F(OnboardingViewTest, KeyboardReturnPressesTheFocusedButtonWithItsFocusShown)
{
    int calendarStarts = 0;
    calendarApplication = {QStringLiteral("Agenda"), [&calendarStarts] { return ++calendarStarts > 0; }};
    calendarCount = 0;
    open(closedEndpoint());
    const double primaryY = sceneY("onboardingAdvanceButton");
    EXPECT_FALSE(showsFocus("onboardingAdvanceButton"));

    QTest::keyClick(view.get(), Qt::Key_Return);  // no button focused: the primary one
    ASSERT_TRUE(waitUntil([&] { return isShown("localModelStep"); }));
    waitForAnswer();
    ASSERT_TRUE(waitUntil([&] { return isShown("openModelSettingsButton"); }));

    tabTo("openModelSettingsButton");
    EXPECT_TRUE(showsFocus("openModelSettingsButton"));
    EXPECT_FALSE(showsFocus("onboardingAdvanceButton"));
    // The ring of a button on the page's last row is whole: the page's clipping leaves it room.
    {
        QQuickItem* ring = findItem(item("openModelSettingsButton"), QStringLiteral("focusRing"));
        QQuickItem* area = item("onboardingPageArea");
        ASSERT_TRUE(ring && area);
        EXPECT_TRUE(area->mapRectToScene(QRectF(0, 0, area->width(), area->height()))
                        .contains(ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()))));
    }
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(isShown("localModelStep"));

    tabTo("onboardingAdvanceButton");
    EXPECT_TRUE(showsFocus("onboardingAdvanceButton"));
    EXPECT_FALSE(showsFocus("openModelSettingsButton"));
    QTest::keyClick(view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return isShown("permissionsStep"); }));
    ASSERT_TRUE(waitUntil([&] { return text("calendarRow_name") == "No calendars found"; }));
    EXPECT_EQ(text("openCalendarApplicationButton"), "Open Agenda");
    EXPECT_EQ(accessibleName("openCalendarApplicationButton"), "Open Agenda to add a calendar");

    tabTo("openCalendarApplicationButton");
    EXPECT_TRUE(showsFocus("openCalendarApplicationButton"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(calendarStarts, 1);
    calendarCount = 1;
    tabTo("checkCalendarsAgainButton");
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return text("calendarRow_name") == "1 calendar found"; }));
    EXPECT_TRUE(isShown("permissionsStep"));

    tabTo("onboardingAdvanceButton");
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return isShown("readyStep"); }));
    EXPECT_EQ(sceneY("onboardingAdvanceButton"), primaryY);
    EXPECT_FALSE(isShown("skipOnboardingButton"));
    tabTo("onboardingAdvanceButton");
    EXPECT_TRUE(showsFocus("onboardingAdvanceButton"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return settings.hasCompletedOnboarding(); }));
}

// Every control Tab reaches on every page shows that it has the focus, in both themes.
TEST_F(OnboardingViewTest, EveryTabStopOfEveryPageShowsItsRing)
{
    QTemporaryDir models;
    const auto downloadOwner = unreachableDownload(models);
    ASSERT_TRUE(waitUntil([&] { return !downloadOwner->isChecking(); }));
    calendarApplication = {QStringLiteral("Agenda"), [] { return true; }};
    for (const char* theme : {"Light", "Dark"}) {
        SCOPED_TRACE(theme);
        ThemeManager::shared().setPreferenceName(QString::fromLatin1(theme));
        open(closedEndpoint());
        model()->setWhisperModel(downloadOwner.get());
        const char* pages[] = {"welcomeStep", "localModelStep", "permissionsStep", "readyStep"};
        for (const char* page : pages) {
            SCOPED_TRACE(page);
            ASSERT_TRUE(waitUntil([&] { return isShown(QString::fromLatin1(page)); }));
            waitForAnswer();
            item("onboardingAdvanceButton")->forceActiveFocus(Qt::TabFocusReason);
            EXPECT_EQ(qmltest::tabStopsWithoutRing(view.get()).join(QStringLiteral("; ")).toStdString(), "");
            if (QString::fromLatin1(page) != QLatin1String("readyStep"))
                model()->advance();
        }
        view.reset();
    }
    ThemeManager::shared().setPreferenceName(QStringLiteral("Light"));
}

// The last page's Download button goes away when it is pressed: the keyboard goes on to the next
// control of the page (the download's Cancel, then its Try Again), its ring shown, and Tab goes
// on from there.
TEST_F(OnboardingViewTest, APressedDownloadButtonHandsTheFocusOnVisibly)
{
    QTemporaryDir models;
    const auto downloadOwner = unreachableDownload(models);
    WhisperModelDownload& download = *downloadOwner;
    ASSERT_TRUE(waitUntil([&] { return !download.isChecking(); }));
    open(closedEndpoint());
    model()->setWhisperModel(&download);
    for (const char* page : {"welcomeStep", "localModelStep", "permissionsStep"}) {
        ASSERT_TRUE(waitUntil([&] { return isShown(QString::fromLatin1(page)); }));
        waitForAnswer();
        model()->advance();
    }
    ASSERT_TRUE(waitUntil([&] { return isShown("readyStep"); }));
    tabTo("downloadWhisperModelButton");
    EXPECT_TRUE(showsFocus("downloadWhisperModelButton"));
    QTest::keyClick(view.get(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !isShown("downloadWhisperModelButton"); }));
    // Cancel while it tries, Try Again once it has failed: the same button.
    QQuickItem* next = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        next = view->activeFocusItem();
        return next && next->objectName().endsWith(QLatin1String("WhisperModelButton")) && qmltest::isShown(next);
    })) << (view->activeFocusItem() ? view->activeFocusItem()->objectName().toStdString() : "nothing");
    EXPECT_TRUE(qmltest::showsFocus(next));
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_TRUE(item("onboardingAdvanceButton")->hasActiveFocus());
    EXPECT_TRUE(showsFocus("onboardingAdvanceButton"));
}

// In a sheet too low for its page, the page scrolls between the top and the buttons, which
// stay whole and in place; a control reached by Tab is scrolled into sight.
TEST_F(OnboardingViewTest, ALowSheetScrollsThePageAndKeepsTheButtons)
{
    open(closedEndpoint());
    click("onboardingAdvanceButton");
    waitForAnswer();
    click("onboardingAdvanceButton");
    ASSERT_TRUE(waitUntil([&] { return isShown("permissionsStep"); }));
    ASSERT_TRUE(waitUntil([&] { return text("calendarRow_name") == "2 calendars found"; }));
    view->resize(560, 420);
    QQuickItem* area = item("onboardingPageArea");
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(waitUntil([&] { return area->property("interactive").toBool(); }));
    const auto rectOf = [&](const QString& name) {
        QQuickItem* i = item(name);
        return QRectF(i->mapToScene(QPointF(0, 0)), i->size());
    };
    EXPECT_LE(rectOf("onboardingPageArea").bottom(), rectOf("progressDots").top());
    EXPECT_LE(rectOf("skipOnboardingButton").bottom(), 420);
    EXPECT_GE(rectOf("onboardingAdvanceButton").top(), rectOf("progressDots").bottom());

    tabTo("checkCalendarsAgainButton");
    const QRectF shownArea = rectOf("onboardingPageArea");
    EXPECT_GT(area->property("contentY").toReal(), 0);
    EXPECT_TRUE(shownArea.contains(rectOf("checkCalendarsAgainButton")));
}

// The first page offers the accurate engine's model in one press, with its size; a download
// that cannot reach its server says so and offers Try Again.
TEST_F(OnboardingViewTest, TheFirstPageOffersTheWhisperModelDownload)
{
    QTemporaryDir models;
    const auto downloadOwner = unreachableDownload(models);
    WhisperModelDownload& download = *downloadOwner;
    ASSERT_TRUE(waitUntil([&] { return !download.isChecking(); }));
    open(closedEndpoint());
    model()->setWhisperModel(&download);

    EXPECT_TRUE(text("welcomeEnginesParagraph").contains("78 MB"));
    EXPECT_FALSE(text("welcomeEnginesParagraph").contains("four"));
    ASSERT_TRUE(waitUntil([&] { return isShown("downloadWhisperModelButton"); }));
    EXPECT_EQ(text("downloadWhisperModelButton"), "Download Whisper model (about 78 MB)");
    EXPECT_EQ(accessibleName("downloadWhisperModelButton"), "Download Whisper model (about 78 MB)");
    click("downloadWhisperModelButton");
    ASSERT_TRUE(waitUntil([&] { return download.isFailed(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return isShown("retryWhisperModelButton"); }));
    EXPECT_EQ(text("whisperModelStatus"), WhisperModelDownload::failureText(WhisperModelDownload::Failure::offline));
    EXPECT_EQ(accessibleName("whisperModelStatus"), text("whisperModelStatus"));
    EXPECT_FALSE(isShown("downloadWhisperModelButton"));
}

// A download that failed on the first page is not repeated as an error on the last one: the
// page says in plain words that the model can be downloaded later in Settings. One never
// started is still offered there.
TEST_F(OnboardingViewTest, TheLastPageSaysTheModelCanBeDownloadedLaterInsteadOfAnEarlierError)
{
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failed on the first page" : "never started");
        QTemporaryDir models;
        const auto downloadOwner = unreachableDownload(models);
        WhisperModelDownload& download = *downloadOwner;
        ASSERT_TRUE(waitUntil([&] { return !download.isChecking(); }));
        open(closedEndpoint());
        model()->setWhisperModel(&download);
        if (fails) {
            click("downloadWhisperModelButton");
            ASSERT_TRUE(waitUntil([&] { return download.isFailed(); }, 20000));
            ASSERT_TRUE(waitUntil([&] { return isShown("whisperModelStatus"); }));
        }
        click("onboardingAdvanceButton");
        waitForAnswer();
        click("onboardingAdvanceButton");
        ASSERT_TRUE(waitUntil([&] { return isShown("permissionsStep"); }));
        click("onboardingAdvanceButton");
        ASSERT_TRUE(waitUntil([&] { return isShown("readyStep"); }));

        QQuickItem* ready = item("readyStep");
        const auto shownOnReady = [&](const char* name) { return shown(findItem(ready, QString::fromLatin1(name))); };
        EXPECT_FALSE(shownOnReady("whisperModelStatus"));
        EXPECT_FALSE(shownOnReady("retryWhisperModelButton"));
        EXPECT_EQ(shownOnReady("readyWhisperModelNote"), fails);
        EXPECT_EQ(shownOnReady("downloadWhisperModelButton"), !fails);
        if (fails) {
            EXPECT_EQ(text("readyWhisperModelNote"),
                      "The Whisper model is not on this computer yet. You can download it later in Settings.");
            EXPECT_EQ(accessibleName("readyWhisperModelNote"), text("readyWhisperModelNote"));
        }
        ASSERT_TRUE(waitUntil([&] { return qmltest::effectiveOpacity(ready) == 1.0; }));
        EXPECT_EQ(qmltest::unreadableReport(view->rootObject()), "");
        view.reset();
    }
}

TEST(MicrophoneProbe, GrantedOnTheTestServerFalseWithoutOne)
{
    LIRRA_REQUIRE_PULSE();
    EXPECT_TRUE(QCoro::waitFor(OnboardingModel::defaultMicrophoneRequest()));

    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/lirra-no-server");
    EXPECT_FALSE(QCoro::waitFor(probeMicrophone(std::make_shared<PulseContext>())));
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}
