#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// The Edit menu's commands (Undo, Redo, Cut, Copy, Paste, Select All) on the text field that
// last had the keyboard focus in a window. Opening the menu moves the focus into it, so focus
// that goes to a menu keeps the field; focus anywhere else that is no text field leaves the
// commands with nothing to act on (all disabled). The keys themselves stay with the fields.
class EditCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QQuickItem* target READ target NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    Q_PROPERTY(bool canCut READ canCut NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    Q_PROPERTY(bool canPaste READ canPaste NOTIFY changed)
    Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY changed)

public:
    // What a text field reports, and what each command may do with it.
    struct Facts {
        bool editor = false;
        bool readOnly = false;
        bool canUndo = false;
        bool canRedo = false;
        bool canPaste = false;
        bool hasSelection = false;
        bool hasText = false;
        bool hidesText = false;  // a password field: its text never leaves it
    };
    struct Enabled {
        bool undo = false, redo = false, cut = false, copy = false, paste = false, selectAll = false;
        bool operator==(const Enabled&) const = default;
    };
    static Enabled enabledFor(const Facts& facts);
    // Whether an item is a text field the commands act on.
    static bool isEditor(const QObject* item);
    // Whether an item is part of a menu or the menu bar (focus there keeps the field).
    static bool isInMenu(const QQuickItem* item);

    explicit EditCommands(QObject* parent = nullptr);

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    QQuickItem* target() const { return m_target; }
    bool canUndo() const { return m_enabled.undo; }
    bool canRedo() const { return m_enabled.redo; }
    bool canCut() const { return m_enabled.cut; }
    bool canCopy() const { return m_enabled.copy; }
    bool canPaste() const { return m_enabled.paste; }
    bool canSelectAll() const { return m_enabled.selectAll; }

    // Reads the field's state again (before the menu shows).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void undo() { run(m_enabled.undo, "undo"); }
    Q_INVOKABLE void redo() { run(m_enabled.redo, "redo"); }
    Q_INVOKABLE void cut() { run(m_enabled.cut, "cut"); }
    Q_INVOKABLE void copy() { run(m_enabled.copy, "copy"); }
    Q_INVOKABLE void paste() { run(m_enabled.paste, "paste"); }
    Q_INVOKABLE void selectAll() { run(m_enabled.selectAll, "selectAll"); }

signals:
    void windowChanged();
    void changed();

private:
    void onFocusChanged();
    void setTarget(QQuickItem* item);
    void run(bool enabled, const char* method);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_target;
    QMetaObject::Connection m_focusConnection;
    Enabled m_enabled;
};
