#pragma once

// For the programs that take pictures of views for scripts/screenshots.d:
//   <program> <Light|Dark> <out dir>
#include "design/ThemeManager.h"
#include "design/Typography.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <functional>
#include <optional>

namespace scenes {

// Before the application object: the software scene graph and the app's Basic controls style.
inline void prepare()
{
    QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

struct Arguments {
    QString theme;  // "Light" or "Dark"
    QString lower;  // the theme in lower case, for file names
    QDir out;
};

// After the application object: the theme and the pictures' folder from the command line (the
// usage on stderr and none when they are missing), the folder made, the bundled fonts and the
// theme in use.
inline std::optional<Arguments> start(const char* program)
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <Light|Dark> <out dir>\n", program);
        return std::nullopt;
    }
    Arguments arguments{args[1], args[1].toLower(), QDir(args[2])};
    QDir().mkpath(arguments.out.path());
    Typography::registerBundledFonts();
    ThemeManager::shared().setPreferenceName(arguments.theme);
    return arguments;
}

// Runs the event loop until `done` holds or `ms` pass.
inline void spin(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace scenes
