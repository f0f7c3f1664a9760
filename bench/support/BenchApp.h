#pragma once

// For benchmarks that link the app itself (lirra_app).
#include "BenchSupport.h"
#include "app/AppController.h"
#include "app/ApplicationGraph.h"
#include "app/NoUpdater.h"
#include "settings/UserSettings.h"
#include "storage/DatabaseManager.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

// The app as main() builds it (the same object graph and windows) over the shared store and
// settings, with the process-start times at which each of its two steps was done.
class BenchApp {
public:
    BenchApp()
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        controller = std::make_unique<AppController>(engine, graph.shell(), updater, &graph.speechSetup(), UserSettings::shared());
        graphReady = BenchSupport::secondsSinceProcessStart();
    }

    // Builds the windows; the main window, or none (said on stderr) when it did not load.
    QQuickWindow* start()
    {
        controller->start();
        windowBuilt = BenchSupport::secondsSinceProcessStart();
        QQuickWindow* window = controller->mainWindow();
        if (!window)
            std::fprintf(stderr, "the main window did not load\n");
        return window;
    }

    ApplicationGraph graph{DatabaseManager::shared()};
    NoUpdater updater;
    QQmlEngine engine;
    std::unique_ptr<AppController> controller;
    double graphReady = -1;   // object graph and controller made
    double windowBuilt = -1;  // windows built (and, with a store, its meetings loaded)
};
