#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWindow;

// Where the app's windows open: centred on the screen the main window is on, the whole window
// (its title bar and borders too) within that screen's free area, whatever the window manager
// would choose by itself. The window is placed by the corner of its frame before it is shown,
// which X11 window managers honour as the program's request; once the window manager has
// framed it, a window whose frame still leaves the free area is fitted again.
namespace WindowPlacement {

// The frame a window manager is taken to add before it has framed one of the app's windows:
// a title bar and thin borders.
inline constexpr QMargins kAssumedFrame{4, 32, 4, 4};

// A window of `wanted` size (at least `minimum`) whose frame adds `frame` around it, in a screen
// whose free area is `area`: as large as wanted but with its frame no larger than the area, the
// frame centred in it. Returns the window's own geometry (inside the frame). A minimum larger
// than the area still fits the area: a window never opens partly off the screen.
QRect centred(const QRect& area, const QSize& wanted, const QSize& minimum = {}, const QMargins& frame = {});

// The screen a window opens on: the main window's (the visible window named "main"), else the
// one under the pointer, else the primary screen.
QScreen* screenForNewWindow();

// The frame the window manager adds around `window`: none for a frameless window; the window's
// own once it has one; else that of another of the app's framed windows; else kAssumedFrame.
QMargins frameOf(const QWindow* window);

// Sizes and places `window` by `centred` on screenForNewWindow(); its minimum size counts.
void centre(QWindow* window);

}  // namespace WindowPlacement
