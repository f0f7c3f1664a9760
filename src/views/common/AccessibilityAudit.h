#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

// What a window shows a sighted user, set against what it gives a screen reader: the window's
// accessibility tree, read in-process through the same interfaces Qt's AT-SPI bridge exports.
// Used by the views' tests and, in automated runs, by the end-to-end road (AutomationProbe).
namespace AccessibilityAudit {

struct ShownText {
    QString text;  // whitespace collapsed
    QRectF rect;   // in the window
    QPointer<QQuickItem> item;
};

struct Node {
    int depth = 0;
    QString role;  // QAccessible::Role's name ("Button", "StaticText", ...)
    QString name;
    QString description;
    QString text;   // an editable field's contents
    QString value;  // a control's value (a combo box's choice, a slider's position)
    QRectF rect;    // in the window
    // Lies inside a control (a button, a box, a list row): a screen reader says the control's
    // name and description, not what is drawn inside it.
    bool insideControl = false;
    bool focusable = false;
    bool checkable = false;
    bool checked = false;
    QPointer<QObject> object;
};

// Every text drawn in the window: text items (also text fields' contents and placeholders) that
// are visible, not transparent, and inside the window and every clipping ancestor, with at
// least one letter or digit.
QList<ShownText> shownTexts(QQuickWindow* window);
// The window's accessibility tree, depth first in reading order; invisible nodes and what is
// under them left out.
QList<Node> tree(QQuickWindow* window);
// What a screen reader gets of what the window shows: the shown texts (each once), and those
// that no node it reads carries in its name, description, text or value. A node inside a
// control is not read: the control speaks for it.
struct Coverage {
    int shown = 0;
    QStringList missing;
    int heard() const { return shown - int(missing.size()); }
    Coverage& operator+=(const Coverage& other);
};
Coverage coverage(QQuickWindow* window);
// The shown texts that no node a screen reader reads carries (coverage().missing).
QStringList unreachableTexts(QQuickWindow* window);
// Whether the node is something a person operates (button, field, box, link, tab, ...).
bool isControl(const Node& node);
// The controls in the tree whose name is empty ("role at x,y").
QStringList unnamedControls(QQuickWindow* window);
// The controls in the tree that a Tab press never lands on: they take no focus from Tab and no
// ancestor that does hands the keys on to them (a list moved through with the arrow keys).
QStringList controlsOffTheTabChain(QQuickWindow* window);
// The item a Tab press lands on for `control` to take the keys: the list or box around it that
// hands the keys on (the arrow keys then move inside), or else the control itself.
QQuickItem* tabStopFor(QQuickItem* control);
// Pairs of neighbours in the tree that read in the wrong order: the later one lies wholly above
// the earlier one in the same column ("earlier | later").
QStringList outOfReadingOrder(QQuickWindow* window);
// Text with its whitespace collapsed, as compared.
QString normalised(const QString& text);

}  // namespace AccessibilityAudit
