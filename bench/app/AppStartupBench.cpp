// Start to first frame and idle memory of the app, built as main() builds it (same object
// graph, same windows, software scene graph), on a fresh sample store in a private folder.
// Goals: first frame under 0.3 s from process start; idle resident memory under 120 MB.
// Prints both figures and whether the goals were met, the time spent before main() on its own
// line (loading and relocating the libraries, their initialisers), the stages after it, and
// which of the lazily opened libraries were open by the first frame. Runs offscreen unless a
// display is asked for (QT_QPA_PLATFORM).
#include "BenchApp.h"
#include "design/Typography.h"
#include "platform/lazyload/LazyLibrary.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QStringList>

#include <cstdio>

#include "app/QmlPlugins.h"

namespace {
constexpr double kFirstFrameGoal = 0.3;
constexpr double kMemoryGoalMb = 120;
}  // namespace

int main(int argc, char** argv)
{
    const double atMain = BenchSupport::secondsSinceProcessStart();
    QTemporaryDir home;
    BenchSupport::usePrivateHome(home);
    BenchSupport::prepareOffscreenQuick(true);

    QApplication app(argc, argv);
    BenchSupport::setApplicationNames();
    QApplication::setQuitOnLastWindowClosed(false);
    const double appReady = BenchSupport::secondsSinceProcessStart();
    Typography::registerBundledFonts();
    const double fontsReady = BenchSupport::secondsSinceProcessStart();
    UserSettings::shared().setHasCompletedOnboarding(true);

    BenchApp bench;
    QQuickWindow* window = bench.start();
    if (!window)
        return 2;
    double firstFrame = -1;
    QStringList openAtFirstFrame;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (firstFrame >= 0)
            return;
        firstFrame = BenchSupport::secondsSinceProcessStart();
        for (int i = 0; i < LazyLibraries::count(); ++i) {
            if (LazyLibraries::isLoaded(LazyLibraries::sonameAt(i)))
                openAtFirstFrame << QString::fromLatin1(LazyLibraries::sonameAt(i));
        }
    });
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);  // idle for a while, then measure
    QApplication::exec();
    const double memory = BenchSupport::residentMb();

    std::printf("meetings in the sample store: %d\n", int(bench.graph.shell().meetingIds().size()));
    std::printf("before main(): %.3f s (the libraries loaded and relocated, their initialisers run)\n", atMain);
    std::printf("stages after main(), from process start: application %.3f s, fonts %.3f s, object graph %.3f s, "
                "window built %.3f s\n", appReady, fontsReady, bench.graphReady, bench.windowBuilt);
    std::printf("lazily opened libraries open at the first frame: %s\n",
                openAtFirstFrame.isEmpty() ? "none" : qPrintable(openAtFirstFrame.join(QStringLiteral(", "))));
    std::printf("start to first frame: %.3f s (goal: under %.1f s)\n", firstFrame, kFirstFrameGoal);
    std::printf("idle memory (resident, software scene graph): %.1f MB (goal: under %.0f MB)\n", memory,
                kMemoryGoalMb);
    const bool met = firstFrame >= 0 && firstFrame < kFirstFrameGoal && memory > 0 && memory < kMemoryGoalMb;
    std::printf("%s\n", met ? "both goals met" : "GOAL MISSED");
    // A figure, not a test: a loaded machine misses the goals without anything being wrong.
    return 0;
}
