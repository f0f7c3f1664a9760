// The live transcript panel while a long meeting records: 3,000 far-side segments appended one
// by one to the real application state's transcript, each shown in the panel (offscreen, software
// scene graph), then one speaker-labelling pass that labels all of them. Main-thread CPU time:
//   per appended segment: the mean over the last tenth of the appends (the list at its longest),
//     from handing the segment to the speech stream until the frame that shows it; goal < 2 ms.
//   relabel pass: from the pass's answer to the frame that shows the labels, idle waiting for the
//     pass included; goal < 50 ms.
// LIRRA_BENCH_QUICK=1 appends 300 segments.
#include "BenchSupport.h"
#include "RecordingState.h"
#include "design/Typography.h"
#include "views/recording/LiveTranscriptModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Lirra_Views_RecordingPlugin)

using namespace std::chrono_literals;

namespace {
constexpr double kAppendGoalMs = 2;
constexpr double kRelabelGoalMs = 50;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the event loop until `done` holds after a change of `model` and the window has shown a
// frame after it, or 10 s. The loop sleeps while it waits, so only work is counted.
bool runUntilShown(QQuickWindow& window, QAbstractItemModel& model, const std::function<bool()>& done)
{
    QEventLoop loop;
    bool seen = false;
    auto check = [&] {
        if (!seen && done()) {
            seen = true;
            window.update();
        }
    };
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (seen)
            loop.quit();
    });
    connections << QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, check);
    connections << QObject::connect(&model, &QAbstractItemModel::dataChanged, &loop, check);
    connections << QObject::connect(&model, &QAbstractItemModel::modelReset, &loop, check);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    check();
    loop.exec();
    for (const auto& c : connections)
        QObject::disconnect(c);
    return seen;
}
}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    BenchSupport::usePrivateHome(home);
    BenchSupport::prepareOffscreenQuick(false);
    QApplication app(argc, argv);
    Typography::registerBundledFonts();
    const bool quick = BenchSupport::quickRun();
    const int count = quick ? 300 : 3000;

    RecordingState state;
    MeetingViewModel& vm = *state.vm;
    FakeSpeechService& speech = state.speech;
    TranscriptionCoordinator& transcription = state.transcription();
    transcription.setDiarizationInterval(1000ms);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Lirra.Design\nimport Lirra.Views.Recording\n"
                      "Window { property QtObject vm; width: 720; height: 600; color: AdaptiveColors.background\n"
                      "  LiveTranscriptPanel { anchors.fill: parent; anchors.margins: 16; viewModel: vm } }",
                      QUrl(QStringLiteral("qrc:/bench/Host.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue<QObject*>(&vm)}})));
    if (!window) {
        std::fprintf(stderr, "cannot build the panel: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->show();
    auto* model = window->findChild<LiveTranscriptModel*>();
    if (!model) {
        std::fprintf(stderr, "no live transcript model\n");
        return 1;
    }

    // A recording with system audio, so that its segments take speaker labels.
    Meeting meeting = vm.createMeeting(QStringLiteral("Quarterly planning"), MeetingType::other);
    LifecycleTest::run(vm.runStartRecording(meeting));
    LifecycleTest::drainEvents();
    transcription.appendSystemAudioBuffer(AudioBuffer::fromMono(16000, std::vector<float>(40000, 0.05f)));

    const QString words[] = {QStringLiteral("so the numbers for the third quarter look"),
                             QStringLiteral("better than we expected, mostly because"),
                             QStringLiteral("the new onboarding flow cut the drop-off in half and")};
    std::vector<double> appendMs;
    appendMs.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double before = threadCpuMs();
        const double start = 0.1 * i;
        if (!speech.hear(words[i % 3], start, start + 0.09, true)) {
            std::fprintf(stderr, "the system stream is closed\n");
            return 1;
        }
        if (!runUntilShown(*window, *model, [&] { return model->count() == i + 1; })) {
            std::fprintf(stderr, "segment %d never showed\n", i);
            return 1;
        }
        appendMs.push_back(threadCpuMs() - before);
    }
    const std::size_t tail = appendMs.size() / 10;
    double tailSum = 0, allSum = 0;
    for (std::size_t i = 0; i < appendMs.size(); ++i) {
        allSum += appendMs[i];
        if (i >= appendMs.size() - tail)
            tailSum += appendMs[i];
    }
    const double perAppend = tailSum / double(tail);

    // One pass labels every segment: a new speaker every ten segments.
    std::vector<DiarizationSegment> ranges;
    for (int k = 0; k * 10 < count; ++k)
        ranges.push_back({k % 4, float(k * 1.0 - 0.005), float(k * 1.0 + 0.995)});
    // Before the pass every line is the other side's ("Other side"); after it, its speaker's.
    auto named = [&](int row) {
        return model->data(model->index(row), LiveTranscriptModel::SpeakerRole).toString().startsWith(QStringLiteral("Speaker "));
    };
    auto labelled = [&] { return model->count() == count && named(count - 1); };
    const double beforePass = threadCpuMs();
    state.engine->answer(ranges);
    if (!runUntilShown(*window, *model, labelled)) {
        std::fprintf(stderr, "the labelling pass never showed\n");
        return 1;
    }
    const double relabel = threadCpuMs() - beforePass;
    int labels = 0;
    for (int row = 0; row < count; ++row)
        labels += named(row) ? 1 : 0;

    std::printf("live transcript with %d segments (offscreen, software scene graph, main-thread CPU time)\n", count);
    std::printf("per appended segment: %.3f ms (goal < %.0f ms; mean over all appends %.3f ms)\n", perAppend,
                kAppendGoalMs, allSum / double(appendMs.size()));
    std::printf("relabel pass: %.3f ms (goal < %.0f ms; %d of %d segments labelled)\n", relabel, kRelabelGoalMs,
                labels, count);
    const bool met = perAppend < kAppendGoalMs && relabel < kRelabelGoalMs && labels == count;
    std::printf("goals %s\n", met ? "met" : "NOT met");

    LifecycleTest::run(vm.runStopRecording());
    window.reset();
    return 0;
}
