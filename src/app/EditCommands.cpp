/*
 * Tracks which text field in a window the Edit menu's commands act on, and which of those commands
 * are enabled. setWindow connects to the window's active-focus changes. onFocusChanged then picks
 * a target with isEditor and isInMenu, and setTarget stores it. refresh reads the target's QML
 * properties into Facts, turns them into Enabled through enabledFor and emits changed. Each
 * command goes through run, which calls the field's own method by name and then reads its state
 * again.
 */
#include "app/EditCommands.h"

namespace {
bool isA(const QObject* object, const char* className)
{
    return object && object->inherits(className);
}
}  // namespace

// With no editor every command stays false. A read-only field keeps only copy and select all. A
// field that hides its text never allows cut or copy, so a password field with a selection offers
// only paste and select all.
EditCommands::Enabled EditCommands::enabledFor(const Facts& f)
{
    Enabled e;
    if (!f.editor)
        return e;
    e.undo = !f.readOnly && f.canUndo;
    e.redo = !f.readOnly && f.canRedo;
    e.cut = !f.readOnly && f.hasSelection && !f.hidesText;
    e.copy = f.hasSelection && !f.hidesText;
    e.paste = !f.readOnly && f.canPaste;
    e.selectAll = f.hasText;
    return e;
}

bool EditCommands::isEditor(const QObject* item)
{
    // TextField and TextArea are these two underneath.
    return isA(item, "QQuickTextInput") || isA(item, "QQuickTextEdit");
}

bool EditCommands::isInMenu(const QQuickItem* item)
{
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if (isA(i, "QQuickMenuItem") || isA(i, "QQuickMenuBarItem") || isA(i, "QQuickMenuBar"))
            return true;
        // A menu's own popup item: the menu is its QObject parent.
        if (isA(i, "QQuickPopupItem") && isA(i->parent(), "QQuickMenu"))
            return true;
    }
    return false;
}

EditCommands::EditCommands(QObject* parent) : QObject(parent) {}

void EditCommands::setWindow(QQuickWindow* window)
{
    if (window == m_window)
        return;
    // The old window's focus changes must stop reaching this object before the new window is
    // connected.
    disconnect(m_focusConnection);
    m_window = window;
    if (window)
        m_focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, &EditCommands::onFocusChanged);
    emit windowChanged();
    // Runs even for a null window, so the target is chosen again at once. A null focus is neither
    // an editor nor inside a menu, so the target is cleared.
    onFocusChanged();
}

void EditCommands::onFocusChanged()
{
    QQuickItem* focus = m_window ? m_window->activeFocusItem() : nullptr;
    // Focus inside a menu leaves the target unchanged. Any other non-editor focus, including none
    // at all, clears it.
    if (isEditor(focus))
        setTarget(focus);
    else if (!isInMenu(focus))
        setTarget(nullptr);
}

void EditCommands::setTarget(QQuickItem* item)
{
    // For the same item the state is still read again, since its undo history or selection may
    // have changed.
    if (item == m_target) {
        refresh();
        return;
    }
    m_target = item;
    refresh();
}

void EditCommands::refresh()
{
    Facts f;
    if (QQuickItem* t = m_target) {
        f.editor = true;
        f.readOnly = t->property("readOnly").toBool();
        f.canUndo = t->property("canUndo").toBool();
        f.canRedo = t->property("canRedo").toBool();
        f.canPaste = t->property("canPaste").toBool();
        f.hasSelection = !t->property("selectedText").toString().isEmpty();
        f.hasText = !t->property("text").toString().isEmpty();
        // TextInput's echo modes: 0 normal; the others hide the text.
        const QVariant echo = t->property("echoMode");
        // An item with no echoMode property (a TextEdit) gives an invalid variant and counts as
        // showing its text.
        f.hidesText = echo.isValid() && echo.toInt() != 0;
    }
    m_enabled = enabledFor(f);
    emit changed();
}

void EditCommands::run(bool enabled, const char* method)
{
    // This checks the flags from the last refresh, not a fresh read of the field.
    if (!enabled || !m_target)
        return;
    QMetaObject::invokeMethod(m_target, method);
    // The command acts on the field as if its key had been pressed there: it keeps the focus.
    m_target->forceActiveFocus();
    refresh();
}
