#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QQuickWindow;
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

// Where a window the person left at `saved` (the corner of its frame, and its own size inside
// the frame) opens again, with the frame `frame` around it, on screens whose free areas are
// `areas` (the screen it opens on first): at its place when `withPlace` and the whole frame lies
// within one of the areas; else at its size, centred in the first area, when the frame fits
// there; else nothing (the window opens as new). A size below `minimum` is not restored.
// Returns the window's own geometry (inside the frame).
std::optional<QRect> restored(const QRect& saved, bool withPlace, const QMargins& frame, const QSize& minimum,
                              const QList<QRect>& areas);

// Sizes and places `window` as `restored` says for `saved` on the screens there are (its place
// only where the platform lets a program place its windows: X11); centres it at its own size
// when nothing is restored.
void restore(QWindow* window, const QRect& saved);

// Shows `window` again, each time it is shown after being hidden, where its frame was when it
// was last seen (where it was placed, or where the user moved it). Qt asks the window manager
// for the place of the frame of a window placed by its frame, but keeps the window's own
// position once it is shown: shown again, the window came back lower by its title bar each time.
void keepPlace(QWindow* window);

// Lays out the content of a window that has not shown yet: its layouts compute their sizes
// only as the window draws, and a window sized to its content needs them before.
void layOut(QQuickWindow* window);

}  // namespace WindowPlacement
