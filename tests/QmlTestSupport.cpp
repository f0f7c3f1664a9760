#include "QmlTestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace qmltest {

QQuickItem* findItem(QQuickItem* in, const QString& name)
{
    if (!in)
        return nullptr;
    for (QQuickItem* child : in->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

static void collect(QQuickItem* in, const QString& name, QList<QQuickItem*>& out)
{
    for (QQuickItem* child : in->childItems()) {
        if (child->objectName() == name)
            out.append(child);
        collect(child, name, out);
    }
}

QList<QQuickItem*> findItems(QQuickItem* in, const QString& name)
{
    QList<QQuickItem*> out;
    if (in)
        collect(in, name, out);
    return out;
}

QObject* findObject(QObject* in, const QString& name)
{
    if (!in)
        return nullptr;
    if (auto* item = qobject_cast<QQuickItem*>(in)) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QObject* found = findObject(child, name))
                return found;
        }
    }
    for (QObject* child : in->children()) {
        if (child->objectName() == name)
            return child;
        if (QObject* found = findObject(child, name))
            return found;
    }
    return nullptr;
}

QString textOf(QObject* item)
{
    if (!item)
        return {};
    const QVariant text = item->property("text");
    if (text.isValid())
        return text.toString();
    return {};
}

bool isShown(QQuickItem* item)
{
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return true;
}

} // namespace qmltest
