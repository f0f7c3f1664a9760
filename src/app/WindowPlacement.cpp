#include "app/WindowPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace WindowPlacement {

namespace {

bool isFrameless(const QWindow* window)
{
    return window->flags().testFlag(Qt::FramelessWindowHint) || window->type() == Qt::Popup
        || window->type() == Qt::ToolTip;
}

// Sizes the window to `contents` and puts its frame's corner where `frame` around it begins.
void place(QWindow* window, const QRect& contents, const QMargins& frame)
{
    window->resize(contents.size());
    // By the frame's corner: the window manager puts the title bar there, not above it.
    window->setFramePosition(contents.topLeft() - QPoint(frame.left(), frame.top()));
}

// Once the window manager has framed the window, fits it again when the frame it really added
// leaves the free area, or leaves room the assumed one took (a window made smaller than
// wanted gets it back). Then it goes.
class FitOnceFramed : public QObject {
public:
    FitOnceFramed(QWindow* window, QSize wanted, QMargins assumed)
        : QObject(window), m_window(window), m_wanted(wanted), m_assumed(assumed)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            fit();
            deleteLater();
        }
        return false;
    }

private:
    void fit()
    {
        QScreen* screen = m_window->screen();
        if (!screen)
            return;
        const QMargins frame = m_window->frameMargins();
        if (frame == m_assumed)
            return;
        const QRect area = screen->availableGeometry();
        const bool whole = area.contains(m_window->frameGeometry());
        if (whole && m_window->size() == m_wanted.expandedTo(m_window->minimumSize()))
            return;
        const QRect contents = centred(area, m_wanted, m_window->minimumSize(), frame);
        if (contents != m_window->geometry())
            place(m_window, contents, frame);
    }

    QPointer<QWindow> m_window;
    QSize m_wanted;
    QMargins m_assumed;
};

// Keeps a window's frame where it was from one showing to the next (keepPlace).
class KeepPlace : public QObject {
public:
    explicit KeepPlace(QWindow* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Expose:
            // Where the frame is while the window shows (the window manager has framed it).
            if (m_window->isVisible() && m_window->isExposed()) {
                m_frame = m_window->framePosition();
                m_known = true;
            }
            break;
        case QEvent::Show:
            // Sent before the window is mapped again: asked for by its frame, as at first.
            if (m_known && !event->spontaneous())
                m_window->setFramePosition(m_frame);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
    QPoint m_frame;
    bool m_known = false;
};

void layOutItems(QQuickItem* item)
{
    for (QQuickItem* child : item->childItems())
        layOutItems(child);
    if (item->inherits("QQuickLayout"))
        item->ensurePolished();
}

}  // namespace

QRect centred(const QRect& area, const QSize& wanted, const QSize& minimum, const QMargins& frame)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int width = std::max(0, std::min(std::max(wanted.width(), minimum.width()), area.width() - frameWidth));
    const int height = std::max(0, std::min(std::max(wanted.height(), minimum.height()), area.height() - frameHeight));
    QRect outer(0, 0, width + frameWidth, height + frameHeight);
    outer.moveCenter(area.center());
    // Odd sizes round towards the top left; keep inside the area all the same.
    outer.moveLeft(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() - outer.width() + 1)));
    outer.moveTop(std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() - outer.height() + 1)));
    return outer.marginsRemoved(frame);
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

QMargins frameOf(const QWindow* window)
{
    if (isFrameless(window))
        return {};
    if (window->isVisible())
        return window->frameMargins();
    for (const QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other != window && other->isExposed() && !isFrameless(other))
            return other->frameMargins();
    }
    return kAssumedFrame;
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
    const QMargins frame = frameOf(window);
    const QSize wanted = window->size();
    place(window, centred(screen->availableGeometry(), wanted, window->minimumSize(), frame), frame);
    if (!window->isVisible())
        new FitOnceFramed(window, wanted, frame);
}

std::optional<QRect> restored(const QRect& saved, bool withPlace, const QMargins& frame, const QSize& minimum,
                              const QList<QRect>& areas)
{
    if (!saved.isValid() || areas.isEmpty() || saved.width() < minimum.width() || saved.height() < minimum.height())
        return std::nullopt;
    // Kept by the frame's corner: the window manager puts the frame there, whatever its size.
    const QRect outer(saved.topLeft(), saved.size().grownBy(frame));
    if (withPlace) {
        for (const QRect& area : areas) {
            if (area.contains(outer))
                return outer.marginsRemoved(frame);
        }
    }
    const QRect& first = areas.first();
    if (outer.width() > first.width() || outer.height() > first.height())
        return std::nullopt;
    return centred(first, saved.size(), minimum, frame);
}

void restore(QWindow* window, const QRect& saved)
{
    if (!window)
        return;
    QScreen* screen = screenForNewWindow();
    if (!screen) {
        centre(window);
        return;
    }
    if (window->screen() != screen)
        window->setScreen(screen);
    QList<QRect> areas{screen->availableGeometry()};
    for (QScreen* other : QGuiApplication::screens()) {
        if (other != screen)
            areas.append(other->availableGeometry());
    }
    // Only an X11 window manager takes a program's word for where its window goes.
    const bool withPlace = QGuiApplication::platformName() == QLatin1String("xcb");
    const QMargins frame = frameOf(window);
    const std::optional<QRect> geometry = restored(saved, withPlace, frame, window->minimumSize(), areas);
    if (!geometry) {
        centre(window);
        return;
    }
    place(window, *geometry, frame);
    if (!window->isVisible())
        new FitOnceFramed(window, geometry->size(), frame);
}

void keepPlace(QWindow* window)
{
    if (window)
        new KeepPlace(window);
}

void layOut(QQuickWindow* window)
{
    if (!window)
        return;
    // A text that wraps at the width a layout gives it grows, and its layout with it: a few
    // rounds, the inner layouts first, until the sizes hold.
    for (int round = 0; round < 4; ++round)
        layOutItems(window->contentItem());
}

}  // namespace WindowPlacement
