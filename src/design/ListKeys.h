#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

// The keys of a list of rows (a ListView whose rows take the focus), set once on it:
//
//     ListView {
//         activeFocusOnTab: true
//         ListKeys.enabled: true
//         delegate: Row { required property int index; focusPolicy: Qt.ClickFocus ... }
//     }
//
// One row is the list's current row, whichever way the focus came to it: a click, Tab, the
// arrow keys or the program. Tab and Shift+Tab go through the rows in the order they are shown
// (Qt's own order is that of the rows' creation, which scrolling and inserts shuffle, and it
// knows only the rows built): from before the list, Tab lands on the first Tab stop of the
// list's header, if it has one, else on the top row; from after it, Shift+Tab lands on the
// bottom row; past the last row Tab leaves the list, past the top row Shift+Tab goes to the
// header's last Tab stop or leaves. The arrow keys, which the list handles, then move from the
// row that has the focus. The rows themselves are no Tab stops (the list is, in their place);
// each declares its `index`.
class ListKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ListKeys is an attached property")
    QML_ATTACHED(ListKeys)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // Where the keyboard focus is, as the list sees it.
    enum class Place {
        outside,  // not in the list
        list,     // the list itself (no row has the focus)
        header,   // in the list's header (a Tab stop of its own)
        row,      // in a row
    };
    // Where a Tab press takes the focus.
    struct Step {
        enum Kind {
            keep,             // where it went (or stays)
            row,              // the row `index`
            firstHeaderStop,  // the header's first Tab stop
            lastHeaderStop,   // the header's last Tab stop
            leaveForward,     // the first Tab stop after the list
            leaveBackward,    // the last Tab stop before it
        } kind = keep;
        int index = -1;
        bool operator==(const Step&) const = default;
    };

    // The rules, as pure functions. The step from the list or a row (`row` is its index), decided
    // before Qt's own Tab handling; `count` rows; whether the header has a Tab stop.
    static Step stepFrom(Place from, int row, int count, bool forward, bool headerHasStops);
    // What corrects Qt's own Tab handling from outside the list or from its header, once it
    // has taken the focus from `from` to `landed`.
    static Step correction(Place from, Place landed, int count, bool forward, bool headerHasStops);

    explicit ListKeys(QObject* attachee);
    ~ListKeys() override;

    static ListKeys* qmlAttachedProperties(QObject* object);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

signals:
    void enabledChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void followFocus();
    bool handleTab(QKeyEvent* key, bool forward);
    Place placeOf(QQuickItem* item, int* row = nullptr) const;
    QQuickItem* rowOf(QQuickItem* item) const;
    int count() const;
    QQuickItem* header() const;
    QList<QQuickItem*> headerStops() const;
    // Takes `step`; false when there is nowhere to go.
    bool take(const Step& step, bool forward);
    void focusRow(int index, Qt::FocusReason reason);

    QPointer<QQuickItem> m_list;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusConnection;
    bool m_enabled = false;
    bool m_delivering = false;
};
