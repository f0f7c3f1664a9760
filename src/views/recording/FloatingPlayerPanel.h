#pragma once

#include "lifecycle/MeetingPhase.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class MeetingViewModel;
class QQmlEngine;
class QQuickWindow;
class QScreen;
class QWindow;
class UserSettings;

// The small always-on-top panel with the recording's dot, clock, state ("On-device" or
// "Paused") and pause/resume and stop buttons, shown while a meeting records or is paused and the
// user has switched on `showFloatingIndicator`. Created once, hidden, by the launch task; from
// then on it decides by itself when to show and hide, after every change of the current
// meeting, of the recording flag or of the setting (delivered on a later turn of the event
// loop), so switching the setting on during a paused meeting shows it at once.
//
// The window is a frameless tool window that stays on top and never takes the keyboard: it is
// shown and raised without asking for activation, so the main window keeps its shortcuts. It is
// placed on the way from hidden to shown, at a corner of the main window's screen clear of the
// tray popover's area, of the main window's menu bar and, where there is room, of the main
// window itself (see placement); a place the user dragged it to survives pause and resume.
// When the main window or another of the app's windows (the popover) moves, changes size or
// shows, the panel moves again only if it now meets the menu bar or the popover (keptClear).
//
// On native Wayland a window of its own would be given the keyboard by the compositor as soon
// as it appears (sway does so for every new window, and Qt then asks to activate it), and could
// be neither placed nor kept on top. There the panel is a popup of the main window instead: it
// opens at the main window's top right below its menu bar, never takes the keyboard, and shows
// while the main window shows (a popup needs its parent on screen). Main thread.
class FloatingPlayerPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created once by the launch task")

public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 44;
    // Distances of the panel's left edge from the screen's right edge and of its bottom edge
    // from the screen's top edge; at the top left, of its left edge from the screen's left edge.
    static constexpr int kRightInset = 320;
    static constexpr int kTopInset = 64;
    static constexpr int kLeftInset = 20;
    // At a bottom corner: of its bottom edge from the screen's bottom edge.
    static constexpr int kBottomInset = 20;
    // Room left between the panel and the area it keeps clear of.
    static constexpr int kGap = 8;

    // `mainWindow` names the window whose screen the panel goes to, whose menu bar it keeps
    // clear of, and that a click on the panel's background brings to the front; it may return
    // null. `popoverArea` tells where the
    // tray popover opens (screen coordinates), an empty rectangle when it does not open as a
    // window (no tray, or a tray that does not tell where its icon is).
    FloatingPlayerPanel(MeetingViewModel& viewModel, UserSettings& settings, QQmlEngine& engine,
                        std::function<QWindow*()> mainWindow = {}, std::function<QRect()> popoverArea = {},
                        QObject* parent = nullptr);
    ~FloatingPlayerPanel() override;

    // Whether the panel shows: the setting is on and the meeting records or is paused.
    static bool shouldShow(bool settingOn, MeetingPhase phase);
    // Where the panel's top left corner goes on a screen whose available area is `available`
    // (top-left origin), kept clear of the tray popover's area `popover`, of the main window's
    // menu bar `menuBar` and, where there is room, of the main window `mainWindow` (screen
    // coordinates; empty: nothing there):
    //  1. with a main window shown, the first corner clear of all three: the top right (its left
    //     edge 320 from the right edge, its bottom edge 64 below the top edge), the top left (its
    //     left edge 20 from the left edge, at the same height), then the bottom right and the
    //     bottom left (its bottom edge 20 above the bottom edge);
    //  2. else, clear of the popover and the menu bar: the top right, else the top left;
    //  3. where both meet one, each top corner moved down below what it meets (8 below), the
    //     higher of the two (the right on a tie), as long as the panel still ends inside the area;
    //  4. with no room clear of both, steps 2-3 clear of the menu bar alone (always on show,
    //     where the popover covers the panel only while it is open), then clear of the popover
    //     alone, else the top right.
    static QPoint placement(const QRect& available, const QSize& panel, const QRect& popover = QRect(),
                            const QRect& menuBar = QRect(), const QRect& mainWindow = QRect());
    // Where a shown panel at `current` goes once the main window or the popover has moved or
    // changed size: it stays where it is (where the user may have dragged it) while it is clear
    // of the popover's area and of the menu bar, else it goes where placement puts it.
    static QPoint keptClear(const QRect& available, const QRect& current, const QRect& popover = QRect(),
                            const QRect& menuBar = QRect(), const QRect& mainWindow = QRect());
    // Where the panel opens as a popup of the main window (native Wayland), in the coordinates
    // of `mainWindow` (the window's own geometry, `menuBar` in the same coordinates): placement
    // within the window, clear of its menu bar.
    static QPoint attachedPlacement(const QRect& mainWindow, const QSize& panel, const QRect& menuBar);
    // Whether the panel is a popup of the main window (native Wayland) rather than a window of
    // its own.
    bool isAttachedToMainWindow() const { return m_attached; }
    // Where the main window's menu bar is on the screen (screen coordinates): empty while the
    // window is hidden or minimised, or has none.
    static QRect menuBarArea(const QWindow* mainWindow);
    // The main window's frame on the screen: empty while it is hidden or minimised.
    static QRect mainWindowArea(const QWindow* mainWindow);

    QQuickWindow* window() const;
    bool isShown() const;

    // Re-evaluates at once (the observation does this on a later turn after each change).
    void updateVisibility();

    // The content's two background gestures: a click brings the main window to the front, a
    // drag moves the panel. startMove hands the drag to the window manager and answers false
    // where none takes it (an X server without one); the content then moves the panel itself
    // with moveBy.
    Q_INVOKABLE void activateApp();
    Q_INVOKABLE bool startMove();
    Q_INVOKABLE void moveBy(int dx, int dy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScreen* chooseScreen() const;
    QWindow* mainWindow() const;
    // Watches the app's other windows (the main window, the popover, the tray icon's) for
    // moves, changes of size and showing or hiding.
    void watchWindows();
    // Evaluates once on a later turn: a drag of the main window gives one move per turn.
    void queueKeepClear();
    void keepClear();
    void showAttached(QWindow* main);

    QPointer<MeetingViewModel> m_viewModel;
    UserSettings& m_settings;
    std::function<QWindow*()> m_mainWindow;
    std::function<QRect()> m_popoverArea;
    QPointer<QQuickWindow> m_window;
    bool m_evaluationQueued = false;
    bool m_keepClearQueued = false;
    const bool m_attached;
    QList<QPointer<QWindow>> m_watched;
};
