#include "views/recording/FloatingPlayerPanel.h"

#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/Logging.h"
#include "settings/UserSettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <optional>

LIRRA_LOGGING_CATEGORY(lcFloatingPanel, "FloatingPlayerPanel")

FloatingPlayerPanel::FloatingPlayerPanel(MeetingViewModel& viewModel, UserSettings& settings, QQmlEngine& engine,
                                         std::function<QWindow*()> mainWindow, std::function<QRect()> popoverArea,
                                         QObject* parent)
    : QObject(parent)
    , m_viewModel(&viewModel)
    , m_settings(settings)
    , m_mainWindow(std::move(mainWindow))
    , m_popoverArea(std::move(popoverArea))
    , m_attached(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lirra/Views/Recording/FloatingPlayerWindow.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&viewModel)},
         {QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)}});
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        qCCritical(lcFloatingPanel) << "Cannot build the floating panel:" << component.errorString();
        delete object;
    } else {
        QQmlEngine::setObjectOwnership(m_window, QQmlEngine::CppOwnership);
        // On Wayland a tool tip with a parent is a popup of that window, which no compositor
        // gives the keyboard; a window of its own is focused when it appears.
        m_window->setFlags(m_attached ? Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                                      : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                            Qt::WindowDoesNotAcceptFocus);
        m_window->resize(kWidth, kHeight);
        m_window->setPosition(0, 0);
    }

    // Each change is evaluated once, on a later turn: a burst of changes (start sets the meeting
    // and then the flag) gives one evaluation that sees them all.
    auto queue = [this] {
        if (m_evaluationQueued)
            return;
        m_evaluationQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_evaluationQueued = false;
            updateVisibility();
        });
    };
    connect(&viewModel, &MeetingViewModel::currentMeetingChanged, this, queue);
    connect(&viewModel, &MeetingViewModel::isRecordingChanged, this, queue);
    // Switched on during a paused meeting (nothing else changes then), the panel shows at once.
    connect(&settings, &UserSettings::showFloatingIndicatorChanged, this, queue);
    // Another of the app's windows coming forward (the main window shown again by a second start
    // or from the tray) does not bury the panel, also where no window manager keeps it on top; a
    // window that comes with the focus (the popover, the main window built anew) is watched from
    // then on. (A popup of the main window is above it anyway.)
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused || !m_window || focused == m_window)
            return;
        if (m_attached) {
            // The main window shown again (or built anew) brings its popup back.
            watchWindows();
            queueKeepClear();
        } else if (m_window->isVisible()) {
            watchWindows();
            m_window->raise();
        }
    });
    updateVisibility();
    queue();
}

FloatingPlayerPanel::~FloatingPlayerPanel()
{
    delete m_window;
}

bool FloatingPlayerPanel::shouldShow(bool settingOn, MeetingPhase phase)
{
    return settingOn && (phase == MeetingPhase::recording || phase == MeetingPhase::paused);
}

QPoint FloatingPlayerPanel::placement(const QRect& available, const QSize& panel, const QRect& popover,
                                     const QRect& menuBar, const QRect& mainWindow)
{
    // QRect::right() is the last pixel column; the edge lies one past it.
    const int rightEdge = available.x() + available.width();
    const int bottomEdge = available.y() + available.height();
    const QPoint topRight(rightEdge - kRightInset, available.top() + kTopInset - panel.height());
    const QPoint topLeft(available.left() + kLeftInset, topRight.y());
    const QPoint bottomRight(topRight.x(), bottomEdge - kBottomInset - panel.height());
    const QPoint bottomLeft(topLeft.x(), bottomRight.y());
    const auto meets = [&](QPoint at, const QRect& area) { return !area.isEmpty() && QRect(at, panel).intersects(area); };
    const auto clearOf = [&](QPoint at, std::initializer_list<QRect> areas) {
        return std::none_of(areas.begin(), areas.end(), [&](const QRect& area) { return meets(at, area); });
    };
    // Best of all: a corner where it covers nothing of the app's and not the popover, the top
    // ones first (a window at its usual size leaves the bottom corners free).
    if (!mainWindow.isEmpty()) {
        for (QPoint at : {topRight, topLeft, bottomRight, bottomLeft}) {
            if (clearOf(at, {popover, menuBar, mainWindow}) && available.contains(QRect(at, panel)))
                return at;
        }
    }
    // The first place clear of every area: a top corner, the right first; else the corner that
    // comes higher once moved down below what it meets (the right on a tie), while the panel
    // still ends inside the available area.
    const auto firstClear = [&](std::initializer_list<QRect> areas) -> std::optional<QPoint> {
        if (clearOf(topRight, areas))
            return topRight;
        if (clearOf(topLeft, areas))
            return topLeft;
        std::optional<QPoint> best;
        for (QPoint at : {topRight, topLeft}) {
            // Each move goes below an area the panel meets, so it ends.
            for (bool moved = true; moved;) {
                moved = false;
                for (const QRect& area : areas) {
                    if (meets(at, area)) {
                        at.setY(area.y() + area.height() + kGap);
                        moved = true;
                    }
                }
            }
            if (at.y() + panel.height() <= bottomEdge && (!best || at.y() < best->y()))
                best = at;
        }
        return best;
    };
    if (auto at = firstClear({popover, menuBar}))
        return *at;
    // No room clear of both: the menu bar is always on show, the popover only while it is open.
    if (auto at = firstClear({menuBar}))
        return *at;
    if (auto at = firstClear({popover}))
        return *at;
    return topRight;
}

QPoint FloatingPlayerPanel::keptClear(const QRect& available, const QRect& current, const QRect& popover,
                                     const QRect& menuBar, const QRect& mainWindow)
{
    const auto meets = [&current](const QRect& area) { return !area.isEmpty() && current.intersects(area); };
    if (!meets(popover) && !meets(menuBar))
        return current.topLeft();
    return placement(available, current.size(), popover, menuBar, mainWindow);
}

QPoint FloatingPlayerPanel::attachedPlacement(const QRect& mainWindow, const QSize& panel, const QRect& menuBar)
{
    // Within the window: the top corners, moved below the menu bar.
    return placement(mainWindow, panel, QRect(), menuBar);
}

QRect FloatingPlayerPanel::menuBarArea(const QWindow* mainWindow)
{
    const auto* window = qobject_cast<const QQuickWindow*>(mainWindow);
    if (!window || !window->isVisible() || (window->windowStates() & Qt::WindowMinimized))
        return {};
    const auto* bar = window->property("menuBar").value<QQuickItem*>();
    if (!bar || !bar->isVisible() || bar->width() <= 0 || bar->height() <= 0)
        return {};
    const QRectF inWindow = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    return QRect(window->mapToGlobal(inWindow.topLeft().toPoint()), inWindow.size().toSize());
}

QRect FloatingPlayerPanel::mainWindowArea(const QWindow* mainWindow)
{
    if (!mainWindow || !mainWindow->isVisible() || (mainWindow->windowStates() & Qt::WindowMinimized))
        return {};
    return mainWindow->frameGeometry();
}

QQuickWindow* FloatingPlayerPanel::window() const
{
    return m_window;
}

bool FloatingPlayerPanel::isShown() const
{
    return m_window && m_window->isVisible();
}

QScreen* FloatingPlayerPanel::chooseScreen() const
{
    if (m_mainWindow) {
        if (QWindow* main = m_mainWindow(); main && main->screen())
            return main->screen();
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

QWindow* FloatingPlayerPanel::mainWindow() const
{
    return m_mainWindow ? m_mainWindow() : nullptr;
}

void FloatingPlayerPanel::updateVisibility()
{
    if (!m_viewModel || !m_window)
        return;
    QWindow* main = mainWindow();
    const bool wanted = shouldShow(m_settings.showFloatingIndicator(), m_viewModel->phase());
    // A popup shows only over its parent.
    if (!wanted || (m_attached && mainWindowArea(main).isEmpty())) {
        if (m_window->isVisible())
            m_window->hide();
        return;
    }
    if (m_window->isVisible())
        return;  // keeps its place, also one the user dragged it to
    if (m_attached) {
        showAttached(main);
        return;
    }
    if (QScreen* screen = chooseScreen()) {
        m_window->setScreen(screen);
        const QRect popover = m_popoverArea ? m_popoverArea() : QRect();
        const QRect menuBar = menuBarArea(main);
        m_window->setPosition(placement(screen->availableGeometry(), m_window->size(), popover, menuBar, mainWindowArea(main)));
    }
    // Shown and raised without activation (the window takes no focus): the user's current
    // application, or the main window, keeps the keyboard.
    m_window->show();
    m_window->raise();
    watchWindows();
}

void FloatingPlayerPanel::showAttached(QWindow* main)
{
    m_window->setTransientParent(main);
    const QRect menuBar = menuBarArea(main);
    m_window->setPosition(attachedPlacement(main->geometry(), m_window->size(), menuBar));
    m_window->show();
    watchWindows();
}

void FloatingPlayerPanel::watchWindows()
{
    m_watched.removeAll(nullptr);
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window == m_window || m_watched.contains(window))
            continue;
        window->installEventFilter(this);
        m_watched.append(window);
    }
}

bool FloatingPlayerPanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched != m_window && m_window && (m_window->isVisible() || m_attached)) {
            // A popup goes before its parent does.
            if (m_attached && event->type() == QEvent::Hide && watched == mainWindow() && m_window->isVisible())
                m_window->hide();
            queueKeepClear();
        }
        break;
    default:
        break;
    }
    return false;
}

void FloatingPlayerPanel::queueKeepClear()
{
    if (m_keepClearQueued)
        return;
    m_keepClearQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_keepClearQueued = false;
        keepClear();
    });
}

void FloatingPlayerPanel::keepClear()
{
    if (!m_window)
        return;
    QWindow* main = mainWindow();
    if (m_attached) {
        // A popup is placed as it opens: it opens again where the main window now wants it.
        if (m_window->isVisible() && !mainWindowArea(main).isEmpty()
            && m_window->position() != attachedPlacement(main->geometry(), m_window->size(), menuBarArea(main)))
            m_window->hide();
        updateVisibility();
        return;
    }
    if (!m_window->isVisible())
        return;
    QScreen* screen = m_window->screen();
    if (!screen)
        return;
    const QRect popover = m_popoverArea ? m_popoverArea() : QRect();
    const QPoint at = keptClear(screen->availableGeometry(), m_window->geometry(), popover, menuBarArea(main),
                                mainWindowArea(main));
    if (at != m_window->position())
        m_window->setPosition(at);
}

void FloatingPlayerPanel::activateApp()
{
    QWindow* main = mainWindow();
    if (!main)
        return;
    if (main->windowState() & Qt::WindowMinimized)
        main->setWindowStates(main->windowStates() & ~Qt::WindowMinimized);
    main->show();
    main->raise();
    // Best effort: a Wayland compositor may refuse to hand over the focus.
    main->requestActivate();
}

bool FloatingPlayerPanel::startMove()
{
    return m_window && m_window->startSystemMove();
}

void FloatingPlayerPanel::moveBy(int dx, int dy)
{
    if (m_window)
        m_window->setPosition(m_window->position() + QPoint(dx, dy));
}
