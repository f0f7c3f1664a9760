#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

// Finding what a view shows, by objectName, the way a person's assistive tool would.
namespace qmltest {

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

} // namespace qmltest
