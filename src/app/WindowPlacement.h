#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWindow;

// Where the app's windows open: centred on the screen the main window is on, no larger than
// that screen's free area, whatever the window manager would choose by itself. The position is
// set before the window is shown, which X11 window managers honour as the program's request.
namespace WindowPlacement {

// A window of `wanted` size (at least `minimum`) in a screen whose free area is `area`: as
// large as wanted but no larger than the area, centred in it. A minimum larger than the area
// still fits the area: a window never opens partly off the screen.
QRect centred(const QRect& area, const QSize& wanted, const QSize& minimum = {});

// The screen a window opens on: the main window's (the visible window named "main"), else the
// one under the pointer, else the primary screen.
QScreen* screenForNewWindow();

// Sizes and places `window` by `centred` on screenForNewWindow(); its minimum size counts.
void centre(QWindow* window);

}  // namespace WindowPlacement
