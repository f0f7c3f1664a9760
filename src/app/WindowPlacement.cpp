#include "app/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace WindowPlacement {

QRect centred(const QRect& area, const QSize& wanted, const QSize& minimum)
{
    const int width = std::min(std::max(wanted.width(), minimum.width()), area.width());
    const int height = std::min(std::max(wanted.height(), minimum.height()), area.height());
    QRect r(0, 0, std::max(0, width), std::max(0, height));
    r.moveCenter(area.center());
    // Odd sizes round towards the top left; keep inside the area all the same.
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width() + 1)));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height() + 1)));
    return r;
}

QScreen* screenForNewWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("main") && window->isVisible() && window->screen())
            return window->screen();
    }
    if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return QGuiApplication::primaryScreen();
}

void centre(QWindow* window)
{
    if (!window)
        return;
    QScreen* screen = screenForNewWindow();
    if (!screen)
        return;
    if (window->screen() != screen)
        window->setScreen(screen);
    window->setGeometry(centred(screen->availableGeometry(), window->size(), window->minimumSize()));
}

}  // namespace WindowPlacement
