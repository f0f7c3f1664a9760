// The recording views offscreen, loaded from the module as the app loads them, over a real
// application state.
#include "QmlTestSupport.h"
#include "RecordingTestSupport.h"
#include "design/Typography.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)

using qmltest::findItem;
using qmltest::isShown;
using qmltest::textOf;

namespace {

class RecordingViews : public RecordingFixture {
protected:
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    void SetUp() override
    {
        RecordingFixture::SetUp();
        Typography::registerBundledFonts();
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        window.reset();
        RecordingFixture::TearDown();
    }

    // Hosts `body` (QML using `vm` and `appSettings`) in a window of the given size.
    QQuickItem* load(const QByteArray& body, int width = 700, int height = 400)
    {
        const QByteArray source = "import QtQuick\nimport Lirra.Design\nimport Lirra.Views.Recording\n"
                                  "Window { property QtObject vm; property QtObject appSettings\n"
                                  "  width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height) +
                                  "\n  color: AdaptiveColors.background\n" + body + "\n}\n";
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        QObject* object = component.createWithInitialProperties(
            {{QStringLiteral("vm"), QVariant::fromValue<QObject*>(vm.get())},
             {QStringLiteral("appSettings"), QVariant::fromValue<QObject*>(&settings)}});
        EXPECT_TRUE(object) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(object));
        if (!window)
            return nullptr;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window->contentItem();
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
};

TEST_F(RecordingViews, EveryComponentLoads)
{
    QQuickItem* root = load(R"(
        Column {
            spacing: 8
            LiveTranscriptPanel { viewModel: vm; width: 500; height: 200 }
            RecordingToolbar { viewModel: vm; settings: appSettings; width: 650 }
            PrivacyPulseView { mode: "processing" }
            RecordingDotView { objectName: "dot" }
            PrivacyTrustCard { width: 300; title: "Private"; subtitle: "Stays here." }
            FloatingPlayerContentView { viewModel: vm; width: 300; height: 44 }
        })");
    ASSERT_TRUE(root);
    for (const char* name : {"liveTranscriptPanel", "recordingToolbar", "privacyPulseView", "recordingDot",
                             "privacyTrustCard", "floatingPlayerContent"})
        EXPECT_TRUE(findItem(root, QString::fromLatin1(name))) << name;
}

}  // namespace
