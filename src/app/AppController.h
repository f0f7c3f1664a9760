#pragma once

#include "app/ShellViewModel.h"
#include "app/UpdateCheckSource.h"
#include "app/UpdateCommand.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <QPointer>
#include <QRect>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

class LaunchTask;
class QQmlEngine;
class QSettings;
class SpeechBackendSetup;
class TrayIcon;
class UpdateCheckSource;
class UserSettings;

// Owns the scenes: the main window (identifier "main"), the tray icon with its popover, and
// the settings window. The object graph is built before it, once per process, and handed in.
// Closing the main window destroys it; opening it again builds fresh content, which runs the
// start-up work (load the meetings) and the launch task again. The window comes back as the
// person left it: at its size (and, on X11, its place) where that fits the screens, kept in the
// app's state across starts, and showing the meeting being recorded, or else the meeting that
// was open when it closed. Main thread.
class AppController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application")
    Q_PROPERTY(ShellViewModel* viewModel READ viewModel CONSTANT)
    Q_PROPERTY(UpdateCommand* updateCommand READ updateCommand CONSTANT)
    Q_PROPERTY(QObject* settings READ settingsObject CONSTANT)
    Q_PROPERTY(QObject* updaterService READ updaterService CONSTANT)
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayAvailableChanged)
    // A line the main window shows above its content, "" for none (running as root).
    Q_PROPERTY(QString startupNotice READ startupNotice NOTIFY startupNoticeChanged)
    // The version with its build number, as the settings show it ("0.1.0 (624)").
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    AppController(QQmlEngine& engine, ShellViewModel& viewModel, UpdateCheckSource& updates,
                  SpeechBackendSetup* speech, UserSettings& settings, QObject* parent = nullptr);
    ~AppController() override;

    // Shows the main window, then (once it has drawn) the tray icon where a tray host exists.
    void start();
    // Where the app keeps its own state (the one-time notice that closing the window quits);
    // without one the notice is remembered for this run only.
    void setAppState(QSettings* state) { m_appState = state; }
    // What quitting does (the application's quit; tests replace it).
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    QString startupNotice() const { return m_startupNotice; }
    static QString versionText();
    void setStartupNotice(const QString& text);

    ShellViewModel* viewModel() const { return &m_viewModel; }
    UpdateCommand* updateCommand() const { return m_updateCommand; }
    QObject* settingsObject() const;
    bool trayAvailable() const;
    // The tray icon once start() has made it (null before).
    TrayIcon* trayIcon() const { return m_tray.get(); }
    LaunchTask* launchTask() const { return m_launchTask; }
    QQuickWindow* mainWindow() const { return qobject_cast<QQuickWindow*>(m_main.data()); }
    QQuickWindow* settingsWindow() const { return qobject_cast<QQuickWindow*>(m_settings.data()); }
    QQuickWindow* popoverWindow() const { return qobject_cast<QQuickWindow*>(m_popover.data()); }
    // How many times the main window's content was shown (each runs the start-up work).
    int mainContentShows() const { return m_mainShows; }
    // Where the main window was last (the corner of its frame, and its own size), as kept in the
    // app's state; invalid before it was ever kept.
    QRect keptMainGeometry() const;
    // Keeps the main window's size and place, and the meeting it shows, for when it opens again
    // (its closing and the app's quitting do this).
    void rememberMainWindow();
    static constexpr const char* kMainGeometryKey = "mainWindow/geometry";

    // Opens the main window (building it when it was closed) and brings the app to the front.
    Q_INVOKABLE void showMainWindow();
    // Opens the settings window; when it closes, the window it was opened from has the keyboard
    // again, on the control that had it, which shows its focus ring.
    Q_INVOKABLE void showSettingsWindow();
    // Opens the settings window scrolled to the row named `rowName` (an objectName).
    Q_INVOKABLE void showSettingsAt(const QString& rowName);
    QObject* updaterService() const { return m_updates; }
    // The popover's four rows.
    Q_INVOKABLE void openMainFromMenu();
    Q_INVOKABLE void quickMeetingFromMenu();
    Q_INVOKABLE void preferencesFromMenu();
    Q_INVOKABLE void quitFromMenu();
    // Quits the app (Ctrl+Q in any of its windows, the File menu's Quit).
    Q_INVOKABLE void quit();
    // Whether closing the main window without a tray host has already said that it quits.
    bool quitNoticeShown() const;
    // Shows the popover hanging from the tray icon at `iconGeometry` (screen coordinates), or
    // closes it when it is open (the icon's click toggles it).
    Q_INVOKABLE void showPopover(const QRect& iconGeometry);
    Q_INVOKABLE void hidePopover();
    // Escape: closes the popover and gives the keyboard back to the window that had it.
    Q_INVOKABLE void closePopover();
    // Something else took the focus (a click outside): the popover closes. The tray icon's own
    // click may take the focus first; a request to show the popover that follows within the
    // reopen delay is that same click, and leaves it closed.
    Q_INVOKABLE void popoverDeactivated();
    void setPopoverReopenDelay(std::chrono::milliseconds delay) { m_popoverReopenDelay = delay; }
    static constexpr std::chrono::milliseconds kPopoverReopenDelay{400};

    // Where the popover of `size` goes for an icon at `icon` on a screen of `screen`: centred
    // under the icon when it sits in the upper half, above it otherwise, kept on the screen.
    static QRect popoverGeometry(const QRect& icon, const QSize& size, const QRect& screen);
    // Where the popover opens for the tray icon as it is now (screen coordinates): empty when
    // it opens as no window (no tray icon, or a tray that does not tell where the icon is).
    // Before the popover was first built its height is taken as half the screen's.
    QRect popoverArea() const;
    static constexpr int kPopoverWidth = 280;

signals:
    void trayAvailableChanged();
    void startupNoticeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QQuickWindow* createWindow(const char* file);
    void activate(QWindow* window);
    void onMainContentShown();
    // The meeting a new main window shows: the one being recorded, else the one that was open.
    QString meetingToShow() const;
    void ensureAppShortcuts();
    void showTrayIcon();
    void settingsClosed();
    void setQuitNoticeShown();

    QQmlEngine& m_engine;
    ShellViewModel& m_viewModel;
    UserSettings& m_userSettings;
    UpdateCheckSource* m_updates;
    UpdateCommand* m_updateCommand;
    LaunchTask* m_launchTask;
    std::unique_ptr<TrayIcon> m_tray;
    // QWindow, not QQuickWindow: a window is still reached (events, QPointer) while its
    // QQuickWindow part is already destroyed.
    QPointer<QWindow> m_main;
    QPointer<QWindow> m_settings;
    QPointer<QWindow> m_popover;
    // The shortcuts that act in every window of the app (Ctrl+Q).
    std::unique_ptr<QObject> m_appShortcuts;
    QSettings* m_appState = nullptr;
    bool m_quitNoticeShownThisRun = false;
    std::function<void()> m_quit;
    QString m_startupNotice;
    // The window that had the focus before the popover opened, which gets it back on Escape.
    QPointer<QWindow> m_focusBeforePopover;
    // The window that had the focus when the settings window opened, which gets it back.
    QPointer<QWindow> m_focusBeforeSettings;
    QElapsedTimer m_popoverClosedByFocus;
    std::chrono::milliseconds m_popoverReopenDelay = kPopoverReopenDelay;
    int m_mainShows = 0;
    QRect m_mainGeometry;
    QString m_lastMeetingId;
};
