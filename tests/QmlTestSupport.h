#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

class QQuickItem;
class QQuickView;
class QQuickWindow;

// Finding what a view shows, by objectName, the way a person's assistive tool would.
namespace qmltest {

// Shows the QML document `scene` (its name `url`) in `view`, active: the root item, or null with
// the reason in `error`.
QQuickItem* showActive(QQuickView& view, const char* scene, const char* url, QString* error);

// The first item named `name` below `in`, searching the visual item tree (Repeater and ListView
// delegates are children there, not in the QObject tree). Null when there is none.
QQuickItem* findItem(QQuickItem* in, const QString& name);
// Every item named `name` below `in`, in tree order.
QList<QQuickItem*> findItems(QQuickItem* in, const QString& name);
// Like findItem, but also walks QObject children (Popups, Menus, non-visual objects).
QObject* findObject(QObject* in, const QString& name);
// The item's "text" property (empty when it has none).
QString textOf(QObject* item);
// Whether the item and all of its ancestors are visible and it has a non-zero size.
bool isShown(QQuickItem* item);

// The item's opacity times its ancestors' (what it is drawn with; 1 once a fade has ended).
double effectiveOpacity(QQuickItem* item);

// Every text shown below `root` (Text, Label, typed and placeholder texts) that cannot be read
// against what is drawn beneath it: its contrast is under WCAG AA's 4.5:1 (3:1 for large text).
// What lies beneath is every filled rectangle painted before the text under the middle of its
// glyphs, with opacities, over the window's colour. Disabled controls are left out, as WCAG
// does. One line per text: its name or text, the ratio and the two colours.
QStringList unreadableTexts(QQuickItem* root);
// The same as one text for assertions: empty when every text reads well.
std::string unreadableReport(QQuickItem* root);

// Whether the item that has the keyboard focus shows it: a ring of the app's (an item named
// "focusRing" below it) is drawn, or it is a text field, whose caret shows.
bool showsFocus(QQuickItem* focused);
// Walks the window's Tab order as a keyboard user does, from the control that has the focus
// (Tab pressed until the focus comes back round, at most `maxStops` times), and lists every
// stop that does not show the focus ("name (type)"), or that is hidden. `visited` gets the names
// of every stop, in order.
QStringList tabStopsWithoutRing(QQuickWindow* window, QStringList* visited = nullptr, int maxStops = 80);

// What a screen reader misses in the window (AccessibilityAudit): the texts it draws that no
// node of its accessibility tree carries, its controls without a name, and those a Tab press
// never reaches, one line each ("text: ...", "unnamed: ...", "off Tab: ..."). Empty when none.
QStringList accessibilityProblems(QQuickWindow* window);

} // namespace qmltest
