#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

// The keys of a dialog, a sheet or a window, set once on it as an attached property:
//
//     Dialog {
//         DialogKeys.defaultButton: saveButton
//         DialogKeys.onEscapePressed: close()
//     }
//
// Return and Enter press the button that has the keyboard focus, exactly as Space does (Qt's
// buttons take only Space); with the focus elsewhere (a text field that has no use for
// Return, or nothing) they press `defaultButton` while it is shown and enabled. Escape emits
// `escapePressed`, when the dialog handles it. The keys are taken only after everything inside
// has had its chance: a field that uses Return (a text area's new line) keeps it.
//
// Attached to an item, it covers that item and everything in it; to a window, its content; to
// a popup or dialog, the whole popup (header and footer too).
class DialogKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DialogKeys is an attached property")
    QML_ATTACHED(DialogKeys)
    Q_PROPERTY(QQuickItem* defaultButton READ defaultButton WRITE setDefaultButton NOTIFY defaultButtonChanged)

public:
    explicit DialogKeys(QObject* attachee);

    static DialogKeys* qmlAttachedProperties(QObject* object);

    QQuickItem* defaultButton() const { return m_defaultButton; }
    void setDefaultButton(QQuickItem* button);

    // Whether `item` is a button the keyboard can press now: a Qt Quick button (any kind of
    // AbstractButton), shown and enabled.
    static bool isPressableButton(const QQuickItem* item);
    // Presses `button` as the keyboard does (Space down, then up): clicked, toggled and its
    // action triggered as for any key press.
    static void press(QQuickItem* button);

signals:
    void defaultButtonChanged();
    void escapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch();
    bool handleKey(QKeyEvent* key);

    QObject* m_attachee;
    QPointer<QQuickItem> m_watched;
    QPointer<QQuickItem> m_defaultButton;
};
