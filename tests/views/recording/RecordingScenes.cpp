// Pictures of the recording views for scripts/screenshots.d/recording.sh, in the light or the
// dark theme, over the real application state with the tests' fake captures and speech back-end:
// the toolbar over the live transcript while recording (the other side's lines before their
// speakers are known, speaker labels from a labelling pass,
// unfinished text, the interrupted banner) and while paused, and the badges, dot, trust card
// and floating panel content. Usage: recording_scenes <Light|Dark> <out dir>.
#include "RecordingTestSupport.h"
#include "SceneSupport.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)

using namespace std::chrono_literals;

namespace {
const char* kFarSide[] = {
    "Thanks for joining. The build from last night passed every check on the release branch.",
    "Good. Then the open question is the installer for the older machines.",
    "I tried it on two of them this morning and it went through without trouble.",
    "Then let's keep the date and send the notes to the support team today.",
};

// Hosts the toolbar over the transcript, as the recording page lays them out.
const char* kPage = R"(
import QtQuick
import Lirra.Design
import Lirra.Views.Recording
Window {
    property QtObject vm
    property QtObject appSettings
    width: 860; height: 560
    color: AdaptiveColors.background
    Column {
        x: 24; y: 24
        width: parent.width - 48
        spacing: 16
        RecordingToolbar { width: parent.width; viewModel: vm; settings: appSettings }
        LiveTranscriptPanel { width: parent.width; height: 440; viewModel: vm }
    }
}
)";

const char* kSmallViews = R"(
import QtQuick
import Lirra.Design
import Lirra.Views.Recording
Window {
    property QtObject vm
    width: 560; height: 330
    color: AdaptiveColors.background
    Column {
        x: 24; y: 24
        width: parent.width - 48
        spacing: 16
        Row {
            spacing: 12
            PrivacyPulseView { mode: "recording" }
            PrivacyPulseView { mode: "processing" }
            PrivacyPulseView { mode: "idle" }
            RecordingDotView { anchors.verticalCenter: parent.verticalCenter; blinking: false }
        }
        PrivacyTrustCard {
            width: parent.width
            iconSize: 28
            title: qsTr("Private by design")
            subtitle: qsTr("Recordings, transcripts and notes are made on this computer by the on-device recogniser and the local language model. Nothing leaves this machine.")
        }
        FloatingPlayerContentView { width: 300; height: 44; viewModel: vm }
    }
}
)";
}  // namespace

int main(int argc, char** argv)
{
    scenes::prepare();
    QApplication app(argc, argv);
    const std::optional<scenes::Arguments> arguments = scenes::start("recording_scenes");
    if (!arguments)
        return 2;
    const QString& lower = arguments->lower;
    const QDir& out = arguments->out;

    RecordingState state;
    MeetingViewModel& vm = *state.vm;
    FakeSpeechService& speech = state.speech;
    TranscriptionCoordinator& transcription = state.transcription();
    transcription.setDiarizationInterval(100ms);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/"));
    auto build = [&](const char* source, const QString& name) -> std::unique_ptr<QQuickWindow> {
        QQmlComponent component(&qml);
        component.setData(source, QUrl(QStringLiteral("qrc:/scenes/%1.qml").arg(name)));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{QStringLiteral("vm"), QVariant::fromValue<QObject*>(&vm)},
             {QStringLiteral("appSettings"), QVariant::fromValue<QObject*>(&state.settings)}})));
        if (!window)
            std::fprintf(stderr, "cannot build %s: %s\n", qPrintable(name), qPrintable(component.errorString()));
        return window;
    };
    auto shoot = [&](QQuickWindow& window, const QString& name) {
        scenes::spin([] { return false; }, 600);
        window.grabWindow().save(out.filePath(QStringLiteral("recording-%1-%2.png").arg(name, lower)));
    };

    auto page = build(kPage, QStringLiteral("Page"));
    if (!page)
        return 1;
    page->show();
    Meeting meeting = vm.createMeeting(QStringLiteral("Release readiness"), MeetingType::review);
    LifecycleTest::run(vm.runStartRecording(meeting));
    scenes::spin([&] { return transcription.hasDiarizationTask(); }, 3000);
    transcription.appendSystemAudioBuffer(AudioBuffer::fromMono(16000, std::vector<float>(16000 * 40, 0.02f)));
    shoot(*page, QStringLiteral("listening"));

    // Two far-side speakers, the local user between them, then a labelling pass.
    double t = 1.0;
    for (int i = 0; i < 4; ++i) {
        speech.hear(QString::fromUtf8(kFarSide[i]), t, t + 4.0, true);
        t += 4.5;
        if (i == 1) {
            speech.hear(QStringLiteral("Which ones did you try it on?"), t, t + 1.5);
            t += 2.0;
        }
    }
    scenes::spin([&] { return vm.liveSegments().size() == 5; }, 3000);
    // Before the pass: the far side's lines are the other side's, in blocks of their own.
    shoot(*page, QStringLiteral("other-side"));
    state.engine->answer({{0, 0.0f, 5.6f}, {1, 5.6f, 12.0f}, {0, 12.0f, 40.0f}});
    scenes::spin([&] { return vm.liveSegments().back().speaker.has_value(); }, 3000);
    publishVolatileText(speech, QStringLiteral("and the release notes go out with"));
    publishError(speech, QStringLiteral("the recogniser stopped"));
    scenes::spin([&] { return vm.transcriptError().has_value() && !vm.volatileText().isEmpty(); }, 3000);
    shoot(*page, QStringLiteral("page"));

    LifecycleTest::run(vm.runPauseRecording());
    shoot(*page, QStringLiteral("paused"));
    page.reset();

    auto small = build(kSmallViews, QStringLiteral("SmallViews"));
    if (!small)
        return 1;
    small->show();
    shoot(*small, QStringLiteral("badges"));
    small.reset();

    LifecycleTest::run(vm.runStopRecording());
    return 0;
}
