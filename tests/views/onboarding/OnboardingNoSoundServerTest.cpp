// The onboarding's devices page on a machine where no sound server answers: it says so, in
// words that tell what to do, and still lets the user continue.
#include "FakeLanguageModelServer.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"
#include "platform/llm/LocalLanguageModelClient.h"
#include "settings/UserSettings.h"
#include "views/onboarding/OnboardingModel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_OnboardingPlugin)

TEST(OnboardingWithoutSoundServer, TheDevicesPageSaysSoAndContinueStillWorks)
{
    // This program's one connection to a sound server is made below, through the page: it
    // looks where no server is.
    qputenv("PULSE_SERVER", "unix:/nonexistent/lirra-no-sound-server");
    FakeLanguageModelServer server(QStringLiteral("test-model"));
    qputenv(LocalLanguageModelClient::kEndpointVariable, server.endpoint().toString().toUtf8());
    qputenv(LocalLanguageModelClient::kModelVariable, "test-model");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    UserSettings settings;
    settings.setHasCompletedOnboarding(false);
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue<QObject*>(&settings)}});
    view.setSource(QUrl(QStringLiteral("qrc:/Lirra/Views/Onboarding/OnboardingView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.resize(560, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    auto item = [&](const char* name) { return qmltest::findItem(view.rootObject(), QString::fromLatin1(name)); };
    auto click = [&](const char* name) {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(target = item(name)); })) << name;
        QTest::mouseClick(&view, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    auto* model = qobject_cast<OnboardingModel*>(view.rootObject()->property("model").value<QObject*>());
    ASSERT_TRUE(model);
    click("onboardingAdvanceButton");  // welcome
    ASSERT_TRUE(waitUntil([&] { return model->modelAvailable(); }, 8000));
    click("onboardingAdvanceButton");  // the model is ready
    ASSERT_TRUE(waitUntil([&] { return qmltest::isShown(item("permissionsStep")); }));

    EXPECT_TRUE(qmltest::isShown(item("recordingProblem")));
    EXPECT_TRUE(qmltest::textOf(item("recordingProblem")).startsWith("No sound server is running"));
    EXPECT_EQ(qmltest::textOf(item("microphoneDeviceRow_name")), "None found");
    EXPECT_EQ(qmltest::textOf(item("outputDeviceRow_name")), "None found");
    EXPECT_TRUE(qmltest::isShown(item("checkDevicesAgainButton")));
    EXPECT_EQ(item("grantMicrophoneButton"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return qmltest::effectiveOpacity(item("permissionsStep")) == 1.0; }));
    EXPECT_EQ(qmltest::unreadableReport(view.rootObject()), "");

    // Nothing to grant and nothing blocks: Continue goes on to the last page.
    EXPECT_EQ(qmltest::textOf(item("onboardingAdvanceButton")), "Continue");
    click("onboardingAdvanceButton");
    EXPECT_TRUE(waitUntil([&] { return qmltest::isShown(item("readyStep")); }));
}
