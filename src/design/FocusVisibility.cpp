#include "FocusVisibility.h"

#include <QFocusEvent>
#include <QList>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace {
// Every watcher alive (main thread only), for reveal().
QList<FocusVisibility*>& watchers()
{
    static QList<FocusVisibility*> all;
    return all;
}
}  // namespace

FocusVisibility::FocusVisibility(QObject* parent) : QObject(parent)
{
    watchers().append(this);
}

FocusVisibility::~FocusVisibility()
{
    watchers().removeOne(this);
    if (m_item)
        m_item->removeEventFilter(this);
}

void FocusVisibility::reveal(QQuickItem* item)
{
    if (!item || !item->hasActiveFocus())
        return;
    for (FocusVisibility* watcher : watchers()) {
        if (watcher->m_item == item)
            watcher->setShown(true);
    }
}

void FocusVisibility::revealWhenActive(QQuickWindow* window)
{
    if (!window)
        return;
    QPointer<QQuickWindow> target(window);
    // On a later turn: the focus comes back to the control with the window's own focus event,
    // which goes first.
    const auto revealSoon = [target] {
        QTimer::singleShot(0, target, [target] {
            if (target && target->isActive())
                reveal(target->activeFocusItem());
        });
    };
    if (window->isActive()) {
        revealSoon();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(window, &QWindow::activeChanged, window, [target, connection, revealSoon] {
        if (!target || !target->isActive())
            return;
        disconnect(*connection);
        revealSoon();
    });
}

bool FocusVisibility::shownOnFocusIn(Qt::FocusReason reason, bool shownWhenLeft, bool listRow)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::MouseFocusReason:
        return false;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return shownWhenLeft;
    case Qt::OtherFocusReason:
        return listRow;
    case Qt::NoFocusReason:
        return false;
    }
    return false;
}

bool FocusVisibility::keptWhileAway(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
}

void FocusVisibility::setItem(QQuickItem* item)
{
    if (m_item == item)
        return;
    if (m_item)
        m_item->removeEventFilter(this);
    disconnect(m_visibleConnection);
    m_item = item;
    m_shownWhenLeft = false;
    if (m_item) {
        m_item->installEventFilter(this);
        // Hidden, an item may keep the focus (Qt takes it only from a disabled one).
        m_visibleConnection = connect(m_item, &QQuickItem::visibleChanged, this, [this] {
            if (m_item && !m_item->isVisible() && m_item->hasActiveFocus())
                handOnWhenGone();
        });
    }
    readCurrentFocus();
    emit itemChanged();
}

void FocusVisibility::handOnWhenGone()
{
    if (m_listRow || !m_item || !m_item->window())
        return;
    // A keyboard user sees where it went; after a click it goes on quietly.
    const Qt::FocusReason reason = m_shown ? Qt::TabFocusReason : Qt::OtherFocusReason;
    QPointer<QQuickItem> gone(m_item);
    QPointer<QQuickWindow> window(m_item->window());
    QTimer::singleShot(0, this, [gone, window, reason] {
        if (!gone || !window || gone->window() != window || (gone->isVisible() && gone->isEnabled()))
            return;
        // Only when the focus is nowhere else: still on the item, or fallen back to what holds it.
        QQuickItem* now = window->activeFocusItem();
        if (now && now != gone && !now->isAncestorOf(gone))
            return;
        QQuickItem* next = gone->nextItemInFocusChain(true);
        if (next && next != gone && next->isVisible() && next->isEnabled())
            next->forceActiveFocus(reason);
    });
}

void FocusVisibility::setListRow(bool listRow)
{
    if (m_listRow == listRow)
        return;
    m_listRow = listRow;
    readCurrentFocus();
    emit listRowChanged();
}

void FocusVisibility::readCurrentFocus()
{
    if (!m_item || !m_item->hasActiveFocus()) {
        setShown(false);
        return;
    }
    // Controls keep why their focus came; other items count as moved by the program.
    const QVariant reason = m_item->property("focusReason");
    setShown(shownOnFocusIn(reason.isValid() ? Qt::FocusReason(reason.toInt()) : Qt::OtherFocusReason, false, m_listRow));
}

bool FocusVisibility::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_item) {
        if (event->type() == QEvent::FocusIn) {
            setShown(shownOnFocusIn(static_cast<QFocusEvent*>(event)->reason(), m_shownWhenLeft, m_listRow));
        } else if (event->type() == QEvent::FocusOut) {
            // Taken from a control being disabled (or hidden with its window's focus moved).
            if (!m_item->isEnabled() || !m_item->isVisible())
                handOnWhenGone();
            m_shownWhenLeft = keptWhileAway(static_cast<QFocusEvent*>(event)->reason()) && m_shown;
            setShown(false);
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusVisibility::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
}
