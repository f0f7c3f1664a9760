#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Whether an item shows that it has the keyboard focus (its ring), following why the focus
// came to it:
//  - by Tab, Shift+Tab or a shortcut: shown;
//  - by a click: not shown (a pointer user knows where they clicked);
//  - back from another window, a popup or a menu (the settings window closed, a context menu
//    dismissed): as it was when the focus left, so a ring that was there comes back with it;
//  - moved by the program: shown on a list's row, where it is how the arrow keys move it (a
//    list gives its current row the focus without saying why); not on other controls, where
//    it is the program putting the focus somewhere on opening a view.
// When the item goes away while it has the focus (hidden or disabled: a button that starts what
// replaces it), the focus goes on to the next control of the Tab order, with its ring if the
// item showed one, rather than staying on nothing (or on a hidden button that Space presses).
// QML: `FocusVisibility { id: focusState; item: button }`, then `visible: focusState.shown`.
// It watches the item's own focus events, so it works on any item. Main thread.
class FocusVisibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    // The item is a list's row: a focus moved by the program (the list's arrow keys) shows.
    Q_PROPERTY(bool listRow READ listRow WRITE setListRow NOTIFY listRowChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit FocusVisibility(QObject* parent = nullptr);
    ~FocusVisibility() override;

    // The rules, as pure functions. Whether the ring shows when the focus comes in for
    // `reason`; `shownWhenLeft` is whether it showed when the focus last left for another window,
    // a popup or a menu.
    static bool shownOnFocusIn(Qt::FocusReason reason, bool shownWhenLeft, bool listRow);
    // Whether the focus leaving for `reason` is only for a while (another window, a popup, a
    // menu), so that the ring's state is kept for its return.
    static bool keptWhileAway(Qt::FocusReason reason);

    // Shows the ring of whatever has the keyboard focus in `window` once the window is active
    // again (at once when it is): the window that gets the keyboard back when one opened from
    // it closes shows where the focus is, however the closed one was opened, so that what
    // Return will press is in sight.
    static void revealWhenActive(QQuickWindow* window);

    QQuickItem* item() const { return m_item; }
    void setItem(QQuickItem* item);
    bool listRow() const { return m_listRow; }
    void setListRow(bool listRow);
    bool shown() const { return m_shown; }

signals:
    void itemChanged();
    void listRowChanged();
    void shownChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setShown(bool shown);
    // The item has gone (hidden or disabled) while it had the focus: on a later turn, once
    // what replaces it shows, the next control of the Tab order takes the focus.
    void handOnWhenGone();
    // The state of an item that already has the focus when it is first watched.
    void readCurrentFocus();

    // Shows the ring of every watcher of `item` while it has the focus.
    static void reveal(QQuickItem* item);

    QPointer<QQuickItem> m_item;
    bool m_listRow = false;
    bool m_shown = false;
    bool m_shownWhenLeft = false;
    QMetaObject::Connection m_visibleConnection;
};
