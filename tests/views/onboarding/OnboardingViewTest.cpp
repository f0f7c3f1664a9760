#include "AudioTestSupport.h"
#include "FakeLanguageModelServer.h"
#include "TestSupport.h"

#include "lifecycle/AppleIntelligenceAvailability.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "platform/pulse/MicrophoneProbe.h"
#include "platform/pulse/PulseContext.h"
#include "settings/UserSettings.h"
#include "speech/WhisperModelDownload.h"
#include "views/onboarding/OnboardingModel.h"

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
        AppleIntelligenceAvailability::setSettingsOpener([this] { ++settingsOpened; });
        qputenv(LocalLanguageModelClient::kModelVariable, "test-model");
    }
    void TearDown() override
    {
        view.reset();
        AppleIntelligenceAvailability::setSettingsOpener({});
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
        ASSERT_TRUE(waitUntil([&] { return view->isExposed(); }));
    }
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
    ASSERT_TRUE(waitUntil([&] { return isShown("appleIntelligenceStep"); }));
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
    // (Once the page has faded in.)
    ASSERT_TRUE(waitUntil([&] { return qmltest::effectiveOpacity(item("permissionsStep")) == 1.0; }));
    EXPECT_EQ(qmltest::unreadableReport(view->rootObject()), "");

    // The default input becomes an output's monitor (no microphone): the page follows the
    // server and says so; back to the microphone, the line goes.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("speakers.monitor")}), 0);
    EXPECT_TRUE(waitUntil([&] { return isShown("recordingProblem"); }, 5000));
    EXPECT_TRUE(text("recordingProblem").startsWith("No microphone was found"));
    EXPECT_EQ(text("microphoneDeviceRow_name"), "None found");
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("mic")}), 0);
    EXPECT_TRUE(waitUntil([&] { return !isShown("recordingProblem"); }, 5000));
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

// A server without the model holds the page on "Open Settings" (this app's settings); once the
// server has it, "Check Again" reads it and the same button continues.
TEST_F(OnboardingViewTest, ModelNotReadyThenCheckAgainContinues)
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
    EXPECT_EQ(text("onboardingAdvanceButton"), "Open Settings");
    EXPECT_EQ(item("onboardingAdvanceButton")->property("enabled").toBool(), true);

    click("onboardingAdvanceButton");
    click("onboardingAdvanceButton");
    EXPECT_EQ(settingsOpened, 2);
    EXPECT_TRUE(isShown("appleIntelligenceStep"));

    hasModel = true;
    click("checkAgainButton");
    ASSERT_TRUE(waitUntil([&] { return text("availabilityTitle") == "Local Model Ready"; }, 8000));
    EXPECT_FALSE(isShown("checkAgainButton"));
    EXPECT_EQ(text("onboardingAdvanceButton"), "Continue");
    click("onboardingAdvanceButton");
    EXPECT_TRUE(waitUntil([&] { return isShown("permissionsStep"); }));
    EXPECT_EQ(settingsOpened, 2);
}

// Nothing listening: the server-not-running page names its address; skipping from there
// completes without asking for anything.
TEST_F(OnboardingViewTest, NoServerNamesTheAddressAndSkipCompletes)
{
    const QUrl endpoint = closedEndpoint();
    open(endpoint);
    QSignalSpy dismissed(view->rootObject(), SIGNAL(dismissed()));
    click("onboardingAdvanceButton");
    waitForAnswer();
    EXPECT_EQ(text("availabilityTitle"), "Language Model Server Not Running");
    EXPECT_EQ(text("availabilityMessage"),
              QStringLiteral("Start the local model server at %1 to use AI features.").arg(endpoint.toString()));
    EXPECT_TRUE(isShown("checkAgainButton"));
    EXPECT_EQ(text("onboardingAdvanceButton"), "Open Settings");

    click("skipOnboardingButton");
    EXPECT_TRUE(waitUntil([&] { return settings.hasCompletedOnboarding(); }));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_TRUE(isShown("appleIntelligenceStep"));
    EXPECT_FALSE(model()->micAuthorized());
}

// The microphone stand-in on its own: granted on the test server's "mic" input, false where
// no sound server answers.
// The first page offers the accurate engine's model in one press, with its size; a download
// that cannot reach its server says so and offers Try Again.
TEST_F(OnboardingViewTest, TheFirstPageOffersTheWhisperModelDownload)
{
    QTemporaryDir models;
    WhisperModelDownload::Config config;
    config.modelName = QStringLiteral("openai_whisper-tiny");
    config.folder = models.path();
    const QUrl nowhere = closedEndpoint();
    config.downloader.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/m").arg(nowhere.port()));
    WhisperModelDownload download(config);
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
