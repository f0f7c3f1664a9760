/*
 * Builds an AppController over a FakeShellViewModel, a NoUpdater and real UserSettings, with a QML
 * engine importing from resources. SetUp marks onboarding complete so windows open without the
 * gate, gives the view model meetings "A" and "B", and counts quits instead of quitting. TearDown
 * destroys the controller before clearing the setting. openMain shows the main window and waits up
 * to 2000 ms for it to be exposed. item and object search the current main window by objectName
 * without a null check, so they need an open main window.
 */
#pragma once

#include "FakeShellViewModel.h"
#include "app/AppController.h"
#include "app/NoUpdater.h"
#include "settings/UserSettings.h"

#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

// The shell's windows over a hand-set application state; quitting is counted, not done.
struct ShellWindowsTest : ::testing::Test {
    FakeShellViewModel vm;
    NoUpdater updater;
    UserSettings settings;
    QQmlEngine engine;
    std::unique_ptr<AppController> controller;
    int quits = 0;

    void SetUp() override
    {
        settings.setHasCompletedOnboarding(true);
        engine.addImportPath(QStringLiteral("qrc:/"));
        vm.setMeetingIds({"A", "B"});
        controller = std::make_unique<AppController>(engine, vm, updater, nullptr, settings);
        controller->setQuitHandler([this] { ++quits; });
    }
    void TearDown() override
    {
        controller.reset();
        settings.setHasCompletedOnboarding(false);
    }
    QQuickWindow* openMain()
    {
        controller->showMainWindow();
        QQuickWindow* w = controller->mainWindow();
        if (w)
            waitUntil([w] { return w->isExposed(); }, 2000);
        return w;
    }
    QQuickItem* item(const QString& name) { return qmltest::findItem(controller->mainWindow()->contentItem(), name); }
    QObject* object(const QString& name) { return controller->mainWindow()->findChild<QObject*>(name); }
};
