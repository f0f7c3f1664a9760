/*
 * Decides where Tab and Shift+Tab go for a ListView of focusable rows and moves the focus there.
 * The ListKeys object is attached to the list and, while enabled, filters key presses on the
 * list's window. Tab from the list or a row is decided up front by stepFrom and carried out by
 * take. Tab from anywhere else is first passed to the window, and correction then fixes where it
 * landed. placeOf sorts the focus item into outside, list, header or row. A separate connection to
 * the window's active focus item keeps currentIndex on whichever row holds the focus.
 */
#include "ListKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <optional>

namespace {
// ListView.Contain: scroll no more than needed to show the row whole.
constexpr int kPositionContain = 4;
// Bounds every walk along Qt's Tab chain (it wraps around, and a window may hold thousands).
constexpr int kMaxChainSteps = 2000;

// Tab forwards, Shift+Tab (or Backtab) backwards; with Ctrl or Alt it is no focus move (Qt's
// own rule).
std::optional<bool> tabDirection(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return std::nullopt;
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
        return false;
    if (key->key() == Qt::Key_Tab)
        return true;
    return std::nullopt;
}

bool within(const QQuickItem* outer, const QQuickItem* item)
{
    return outer && item && (outer == item || outer->isAncestorOf(item));
}
}  // namespace

// Example: from row 4 of 5 going forwards, 4 + 1 < 5 fails, so the focus leaves the list. From row
// 0 going backwards it reaches the header's last stop, or leaves when the header has none.
ListKeys::Step ListKeys::stepFrom(Place from, int row, int count, bool forward, bool headerHasStops)
{
    if (from == Place::row) {
        // An index from outside 0..count-1 (such as -1 for a row without `index`) is pulled into
        // range first: row -1 of 3 counts as row 0, and an empty list treats it as row 0.
        row = std::clamp(row, 0, std::max(0, count - 1));
        if (forward)
            return row + 1 < count ? Step{Step::row, row + 1} : Step{Step::leaveForward};
        if (row > 0)
            return Step{Step::row, row - 1};
        return headerHasStops ? Step{Step::lastHeaderStop} : Step{Step::leaveBackward};
    }
    if (from == Place::list) {
        if (!forward)
            return Step{Step::leaveBackward};
        if (headerHasStops)
            return Step{Step::firstHeaderStop};
        return count > 0 ? Step{Step::row, 0} : Step{Step::leaveForward};
    }
    return {};
}

// Example: coming from outside with Shift+Tab and 3 rows, focus lands on row 2 wherever Qt put it.
// Coming forwards into a header that has stops, a landing already inside the header is kept.
ListKeys::Step ListKeys::correction(Place from, Place landed, int count, bool forward, bool headerHasStops)
{
    if (from == Place::outside) {
        if (landed == Place::outside)
            return {};
        // Into the list: at its top going forwards, at its bottom going backwards.
        if (forward) {
            if (headerHasStops)
                return landed == Place::header ? Step{} : Step{Step::firstHeaderStop};
            return count > 0 ? Step{Step::row, 0} : Step{Step::leaveForward};
        }
        if (count > 0)
            return Step{Step::row, count - 1};
        if (headerHasStops)
            return landed == Place::header ? Step{} : Step{Step::lastHeaderStop};
        return Step{Step::leaveBackward};
    }
    if (from == Place::header) {
        if (landed == Place::header)
            return {};
        // Out of the header: the rows come next, the list's start came before.
        if (forward && count > 0)
            return Step{Step::row, 0};
        if (landed == Place::outside)
            return {};
        return forward ? Step{Step::leaveForward} : Step{Step::leaveBackward};
    }
    return {};
}

ListKeys::ListKeys(QObject* attachee) : QObject(attachee), m_list(qobject_cast<QQuickItem*>(attachee))
{
    // Anything that is not an item view leaves m_list null, so every later method finds no list
    // and does nothing.
    if (!m_list || !m_list->inherits("QQuickItemView")) {
        qWarning("ListKeys is for a ListView");
        m_list = nullptr;
        return;
    }
    // The list may not have a window yet; watchWindow runs again whenever it gets one or changes
    // it.
    connect(m_list, &QQuickItem::windowChanged, this, &ListKeys::watchWindow);
}

ListKeys::~ListKeys()
{
    // m_window is a QPointer, so a window that is already gone is skipped.
    if (m_window)
        m_window->removeEventFilter(this);
}

ListKeys* ListKeys::qmlAttachedProperties(QObject* object)
{
    return new ListKeys(object);
}

void ListKeys::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Enabling installs the filter on the list's current window; disabling computes a null window
    // and so removes it.
    watchWindow();
    emit enabledChanged();
}

void ListKeys::watchWindow()
{
    // Null while disabled or without a list, which tears down the filter and the focus connection
    // below.
    QQuickWindow* window = m_enabled && m_list ? m_list->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    // Both hooks are dropped from the old window before the new one is watched, so at most one
    // window is filtered at a time.
    disconnect(m_focusConnection);
    m_window = window;
    if (!m_window)
        return;
    // Before the window delivers a key: Tab from a row is the list's to place.
    m_window->installEventFilter(this);
    m_focusConnection = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &ListKeys::followFocus);
}

void ListKeys::followFocus()
{
    // A row that took the focus (a click, the program) is the current row: the arrow keys go on
    // from there.
    int row = -1;
    // Also returns when the focused row has no usable `index` (row stays -1).
    if (!m_window || placeOf(m_window->activeFocusItem(), &row) != Place::row || row < 0)
        return;
    // Written only on a change, which avoids needless currentIndex updates.
    if (m_list->property("currentIndex").toInt() != row)
        m_list->setProperty("currentIndex", row);
}

bool ListKeys::eventFilter(QObject* watched, QEvent* event)
{
    // m_delivering is set while handleTab re-sends its copy of the key, so that copy passes
    // through this filter to the window untouched.
    if (watched == m_window && event->type() == QEvent::KeyPress && !m_delivering && m_enabled && m_list
        && m_list->isVisible() && m_list->isEnabled()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const auto forward = tabDirection(key))
            return handleTab(key, *forward);
    }
    return QObject::eventFilter(watched, event);
}

bool ListKeys::handleTab(QKeyEvent* key, bool forward)
{
    int row = -1;
    const Place from = placeOf(m_window->activeFocusItem(), &row);
    const bool headerHasStops = !headerStops().isEmpty();
    // From the list or one of its rows the window never sees the key: the list's order decides
    // alone.
    if (from == Place::list || from == Place::row) {
        take(stepFrom(from, row, count(), forward, headerHasStops), forward);
        key->accept();
        return true;
    }
    // From elsewhere the window moves the focus as it does (the focused control may take Tab
    // itself); then the list puts it where its order says, before anything is drawn.
    QPointer<ListKeys> self(this);
    QPointer<QQuickWindow> window(m_window);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
    m_delivering = true;
    // The window moves the focus by its own rules, or the focused control consumes Tab itself.
    QCoreApplication::sendEvent(window, &copy);
    // This object was deleted during delivery: no member may be touched.
    if (!self)
        return true;
    m_delivering = false;
    // The original key reports whatever the window did with the copy; the filter still swallows
    // the original, as it has already been delivered once.
    key->setAccepted(copy.isAccepted());
    // Stop when the window or list went away, or the list moved to another window during delivery.
    if (!window || !m_list || window != m_window)
        return true;
    const Place landed = placeOf(m_window->activeFocusItem());
    take(correction(from, landed, count(), forward, headerHasStops), forward);
    return true;
}

QQuickItem* ListKeys::rowOf(QQuickItem* item) const
{
    const auto* content = m_list->property("contentItem").value<QQuickItem*>();
    QQuickItem* row = item;
    // Climbs to the direct child of the list's contentItem, which is a delegate, the header or the
    // footer.
    while (row && row->parentItem() != content)
        row = row->parentItem();
    if (!row || row == header() || row == m_list->property("footerItem").value<QQuickItem*>())
        return nullptr;
    return row;
}

ListKeys::Place ListKeys::placeOf(QQuickItem* item, int* row) const
{
    if (!item || !m_list || !within(m_list, item))
        return Place::outside;
    if (item == m_list)
        return Place::list;
    if (within(header(), item))
        return Place::header;
    QQuickItem* r = rowOf(item);
    // Inside the list but in no row: the footer, or an item directly in the view, counts as the
    // list itself.
    if (!r)
        return Place::list;
    if (row) {
        // A row without an `index` property reports -1.
        const QVariant index = r->property("index");
        *row = index.isValid() ? index.toInt() : -1;
    }
    return Place::row;
}

int ListKeys::count() const
{
    return m_list ? m_list->property("count").toInt() : 0;
}

QQuickItem* ListKeys::header() const
{
    return m_list ? m_list->property("headerItem").value<QQuickItem*>() : nullptr;
}

QList<QQuickItem*> ListKeys::headerStops() const
{
    QList<QQuickItem*> stops;
    QQuickItem* head = header();
    // A hidden header has no stops, so Tab skips it.
    if (!head || !head->isVisible())
        return stops;
    QQuickItem* next = head;
    for (int i = 0; i < kMaxChainSteps; ++i) {
        // Walks Qt's chain forwards from the header; the stops gathered are in chain order, so
        // first and last are the header's first and last Tab stops.
        next = next->nextItemInFocusChain(true);
        // Ends on wrapping back to the header, leaving its subtree, reaching an item already
        // gathered, or a null link.
        if (!next || next == head || !head->isAncestorOf(next) || stops.contains(next))
            break;
        stops << next;
    }
    return stops;
}

bool ListKeys::take(const Step& step, bool forward)
{
    // The reason passed on lets the item that takes the focus tell a Tab from a Shift+Tab.
    const Qt::FocusReason reason = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    switch (step.kind) {
    case Step::keep:
        return true;
    case Step::row:
        focusRow(step.index, reason);
        return true;
    case Step::firstHeaderStop:
    case Step::lastHeaderStop: {
        const QList<QQuickItem*> stops = headerStops();
        // The header can lose its stops between deciding and taking the step (for instance by
        // being hidden); the focus then stays put.
        if (stops.isEmpty())
            return false;
        (step.kind == Step::firstHeaderStop ? stops.first() : stops.last())->forceActiveFocus(reason);
        return true;
    }
    case Step::leaveForward:
    case Step::leaveBackward: {
        // The nearest Tab stop outside the list, walking Qt's chain from the list itself.
        QQuickItem* next = m_list;
        // Items inside the list (header, rows) are stepped over; the walk gives up on a null link,
        // on returning to the list, or after kMaxChainSteps.
        for (int i = 0; i < kMaxChainSteps; ++i) {
            next = next->nextItemInFocusChain(step.kind == Step::leaveForward);
            if (!next || next == m_list)
                return false;
            if (!within(m_list, next)) {
                next->forceActiveFocus(reason);
                return true;
            }
        }
        return false;
    }
    }
    return false;
}

void ListKeys::focusRow(int index, Qt::FocusReason reason)
{
    // currentIndex is set first, so the view's currentItem is the delegate at `index` when it is
    // read below; positioning with Contain scrolls it whole into view before it takes the focus.
    m_list->setProperty("currentIndex", index);
    QMetaObject::invokeMethod(m_list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kPositionContain));
    if (auto* row = m_list->property("currentItem").value<QQuickItem*>())
        row->forceActiveFocus(reason);
}
