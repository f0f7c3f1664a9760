#include "app/AppController.h"

#include "app/LaunchTask.h"
#include "app/ShellViewModel.h"
#include "app/TrayIcon.h"
#include "app/UpdateCommand.h"
#include "app/WindowCloseRule.h"
#include "app/WindowPlacement.h"
#include "design/FocusVisibility.h"
#include "platform/lazyload/LazyLibrary.h"
#include "settings/UserSettings.h"
#include "views/settings/SettingsText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QThreadPool>

Q_DECLARE_LOGGING_CATEGORY(lcAppShell)

AppController::AppController(QQmlEngine& engine, ShellViewModel& viewModel, UpdateCheckSource& updates,
                             SpeechBackendSetup* speech, UserSettings& settings, QObject* parent)
    : QObject(parent), m_engine(engine), m_viewModel(viewModel), m_userSettings(settings), m_updates(&updates),
      m_updateCommand(new UpdateCommand(&updates, this)),
      m_launchTask(new LaunchTask(viewModel, speech, [&settings] { return settings.transcriptionBackend(); },
                                  {}, this)),
      m_quit([] { QCoreApplication::quit(); })
{
    // A window still open when the app quits is kept as it is then.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppController::rememberMainWindow);
}

AppController::~AppController()
{
    delete m_main;
    delete m_settings;
    delete m_popover;
}

namespace {
constexpr auto kQuitNoticeShownKey = "quitOnCloseNoticeShown";
}

void AppController::setStartupNotice(const QString& text)
{
    if (text == m_startupNotice)
        return;
    m_startupNotice = text;
    emit startupNoticeChanged();
}

bool AppController::quitNoticeShown() const
{
    return m_quitNoticeShownThisRun || (m_appState && m_appState->value(QLatin1String(kQuitNoticeShownKey)).toBool());
}

void AppController::setQuitNoticeShown()
{
    m_quitNoticeShownThisRun = true;
    if (m_appState) {
        m_appState->setValue(QLatin1String(kQuitNoticeShownKey), true);
        m_appState->sync();
    }
}

void AppController::ensureAppShortcuts()
{
    if (m_appShortcuts)
        return;
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Lirra/App/AppShortcuts.qml")));
    if (component.isError()) {
        qCCritical(lcAppShell) << "Cannot build the app's shortcuts" << component.errorString();
        return;
    }
    m_appShortcuts.reset(component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(this)}}));
    if (m_appShortcuts)
        QQmlEngine::setObjectOwnership(m_appShortcuts.get(), QQmlEngine::CppOwnership);
}

void AppController::start()
{
    showMainWindow();
    // The tray icon and its menu (a dozen symbols drawn at six sizes) come once the window has
    // shown its first frame: nothing of them is needed before.
    QQuickWindow* window = mainWindow();
    if (!window) {
        showTrayIcon();
        return;
    }
    connect(window, &QQuickWindow::frameSwapped, this, &AppController::showTrayIcon,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void AppController::showTrayIcon()
{
    if (m_tray)
        return;
    m_tray = std::make_unique<TrayIcon>(m_viewModel, *m_updateCommand);
    connect(m_tray.get(), &TrayIcon::popoverRequested, this, &AppController::showPopover);
    connect(m_tray.get(), &TrayIcon::openMainRequested, this, &AppController::openMainFromMenu);
    connect(m_tray.get(), &TrayIcon::quickMeetingRequested, this, &AppController::quickMeetingFromMenu);
    connect(m_tray.get(), &TrayIcon::preferencesRequested, this, &AppController::preferencesFromMenu);
    connect(m_tray.get(), &TrayIcon::quitRequested, this, &AppController::quitFromMenu);
    if (m_tray->show())
        emit trayAvailableChanged();
    else
        qCInfo(lcAppShell) << "No tray host: the app runs without its tray icon";
}

QObject* AppController::settingsObject() const
{
    return &m_userSettings;
}

bool AppController::trayAvailable() const
{
    return m_tray && m_tray->isShown();
}

QQuickWindow* AppController::createWindow(const char* file)
{
    ensureAppShortcuts();
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Lirra/App/%1").arg(QLatin1String(file))));
    // Qt 6.4 crashes creating a component that failed to compile: stop at the error.
    if (component.isError()) {
        qCCritical(lcAppShell) << "Cannot build" << file << component.errorString();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(this)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        qCCritical(lcAppShell) << "Cannot build" << file << component.errorString();
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

void AppController::activate(QWindow* window)
{
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    // Best effort: a Wayland compositor may refuse to hand over the focus.
    window->requestActivate();
}

void AppController::showMainWindow()
{
    if (!m_main) {
        m_main = createWindow("MainWindow.qml");
        if (!m_main)
            return;
        m_main->installEventFilter(this);
        // Once the window shows, the libraries every recording needs are opened in the
        // background, so that the first recording does not wait for them.
        connect(
            mainWindow(), &QQuickWindow::frameSwapped, this,
            [] {
                static std::once_flag once;
                std::call_once(once, [] { QThreadPool::globalInstance()->start([] { LazyLibraries::warmUp(); }); });
            },
            Qt::SingleShotConnection);
        // Where the person left it, when that fits the screens now; else centred on the screen it
        // opens on, within it.
        WindowPlacement::restore(m_main, keptMainGeometry());
        activate(m_main);
        onMainContentShown();
        if (const QString meeting = meetingToShow(); !meeting.isEmpty()) {
            if (QObject* state = m_main->findChild<QObject*>(QStringLiteral("mainWindowState")))
                QMetaObject::invokeMethod(state, "navigateToMeeting", Q_ARG(QString, meeting));
        }
        return;
    }
    activate(m_main);
}

QString AppController::meetingToShow() const
{
    if (m_viewModel.isMeetingInProgress() && !m_viewModel.currentMeetingId().isEmpty())
        return m_viewModel.currentMeetingId();
    return m_lastMeetingId;
}

QRect AppController::keptMainGeometry() const
{
    if (m_mainGeometry.isValid() || !m_appState)
        return m_mainGeometry;
    return m_appState->value(QLatin1String(kMainGeometryKey)).toRect();
}

void AppController::rememberMainWindow()
{
    if (!m_main)
        return;
    if (QObject* state = m_main->findChild<QObject*>(QStringLiteral("mainWindowState")))
        m_lastMeetingId = state->property("selectedMeetingId").toString();
    // Only a window at a size of its own: a maximised or full-screen one keeps the size it had
    // before.
    if (!m_main->isVisible() || m_main->windowStates() != Qt::WindowNoState)
        return;
    // By the frame's corner, where the window manager puts it again.
    m_mainGeometry = QRect(m_main->framePosition(), m_main->size());
    if (m_appState) {
        m_appState->setValue(QLatin1String(kMainGeometryKey), m_mainGeometry);
        m_appState->sync();
    }
}

QString AppController::versionText()
{
    return settingstext::appVersion();
}

void AppController::onMainContentShown()
{
    ++m_mainShows;
    m_viewModel.loadMeetings();
    m_launchTask->run();
}

void AppController::showSettingsWindow()
{
    // The window it is opened from (the main window, with the focus on the control that opened
    // it) gets the keyboard back when it closes.
    QWindow* focused = QGuiApplication::focusWindow();
    if (focused && focused != m_settings && focused != m_popover)
        m_focusBeforeSettings = focused;
    if (!m_settings) {
        m_settings = createWindow("SettingsWindow.qml");
        if (m_settings) {
            connect(m_settings, &QWindow::visibleChanged, this, [this](bool visible) {
                if (!visible)
                    settingsClosed();
            });
        }
        // As tall as its sections, so that none needs scrolling (the screen permitting: centre()
        // fits it in), where the main window is; later it opens where it was last.
        if (auto* quick = qobject_cast<QQuickWindow*>(m_settings.data())) {
            WindowPlacement::layOut(quick);
            const int whole = quick->property("wholeHeight").toInt();
            if (whole > quick->height())
                quick->resize(quick->width(), whole);
        }
        WindowPlacement::centre(m_settings);
        WindowPlacement::keepPlace(m_settings);
    }
    activate(m_settings);
}

void AppController::settingsClosed()
{
    // A window manager may give the focus to any window, or (an X server without one) to none.
    QWindow* back = m_focusBeforeSettings;
    m_focusBeforeSettings = nullptr;
    if (!back || !back->isVisible())
        return;
    back->requestActivate();
    // The control that opened them shows it has the keyboard: Return would open them again.
    FocusVisibility::revealWhenActive(qobject_cast<QQuickWindow*>(back));
}

void AppController::showSettingsAt(const QString& rowName)
{
    showSettingsWindow();
    if (m_settings)
        QMetaObject::invokeMethod(m_settings, "reveal", Q_ARG(QVariant, rowName));
}

void AppController::openMainFromMenu()
{
    hidePopover();
    showMainWindow();
}

void AppController::quickMeetingFromMenu()
{
    hidePopover();
    // The task is started first; the window opens before the meeting exists.
    m_viewModel.startQuickMeeting();
    showMainWindow();
}

void AppController::preferencesFromMenu()
{
    hidePopover();
    showSettingsWindow();
}

void AppController::quitFromMenu()
{
    quit();
}

void AppController::quit()
{
    hidePopover();
    m_quit();
}

QRect AppController::popoverGeometry(const QRect& icon, const QSize& size, const QRect& screen)
{
    QRect r(QPoint(0, 0), size);
    const bool below = icon.center().y() < screen.center().y();
    r.moveTop(below ? icon.bottom() + 1 : icon.top() - size.height());
    r.moveLeft(icon.x() + icon.width() / 2 - size.width() / 2);
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

QRect AppController::popoverArea() const
{
    QSystemTrayIcon* icon = m_tray ? m_tray->icon() : nullptr;
    const QRect iconGeometry = icon && icon->isVisible() ? icon->geometry() : QRect();
    if (!iconGeometry.isValid())
        return {};
    QScreen* screen = QGuiApplication::screenAt(iconGeometry.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    const QSize size = m_popover ? m_popover->size() : QSize(kPopoverWidth, area.height() / 2);
    return popoverGeometry(iconGeometry, size, area);
}

void AppController::showPopover(const QRect& iconGeometry)
{
    if (!m_popover)
        m_popover = createWindow("PopoverWindow.qml");
    if (!m_popover)
        return;
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    const bool sameClick = m_popoverClosedByFocus.isValid()
        && m_popoverClosedByFocus.elapsed() < qint64(m_popoverReopenDelay.count());
    m_popoverClosedByFocus.invalidate();
    if (sameClick)
        return;
    QScreen* screen = QGuiApplication::screenAt(iconGeometry.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    m_popover->setGeometry(popoverGeometry(iconGeometry, m_popover->size(), area));
    QWindow* focused = QGuiApplication::focusWindow();
    m_focusBeforePopover = focused != m_popover ? focused : nullptr;
    activate(m_popover);
}

void AppController::hidePopover()
{
    if (m_popover)
        m_popover->hide();
}

void AppController::closePopover()
{
    hidePopover();
    if (m_focusBeforePopover && m_focusBeforePopover->isVisible())
        m_focusBeforePopover->requestActivate();
}

void AppController::popoverDeactivated()
{
    if (!m_popover || !m_popover->isVisible())
        return;
    m_popover->hide();
    m_popoverClosedByFocus.start();
}

bool AppController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_main && event->type() == QEvent::Close) {
        const WindowCloseOutcome outcome = windowCloseOutcome(trayAvailable(), m_viewModel.isMeetingInProgress(), quitNoticeShown());
        if (outcome == WindowCloseOutcome::closeAndKeepRunning || outcome == WindowCloseOutcome::closeAndQuit)
            rememberMainWindow();
        switch (outcome) {
        case WindowCloseOutcome::closeAndKeepRunning:
            m_main->deleteLater();
            m_main = nullptr;
            break;
        case WindowCloseOutcome::closeAndQuit:
            m_main->deleteLater();
            m_main = nullptr;
            m_quit();
            break;
        case WindowCloseOutcome::explainThenQuit:
            // The window stays while the notice says why closing it quits; the notice's
            // answer quits or keeps the window. Said once.
            event->ignore();
            setQuitNoticeShown();
            QMetaObject::invokeMethod(m_main, "showQuitNotice");
            return true;
        case WindowCloseOutcome::minimise:
            event->ignore();
            m_main->showMinimized();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
