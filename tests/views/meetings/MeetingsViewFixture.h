#pragma once

// The meeting views loaded offscreen over the real application state, as the window shows them.
#include "MeetingsFixture.h"
#include "QmlTestSupport.h"
#include "design/Typography.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickView>
#include <QTest>

class MeetingsViewFixture : public MeetingsFixture {
protected:
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;

    // Loads `qml` (which reads the context properties `vm` and `userSettings`) into a shown view.
    void show(const char* qml, QSize size = {340, 720})
    {
        Typography::registerBundledFonts();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->rootContext()->setContextProperty(QStringLiteral("vm"), model.get());
        view->rootContext()->setContextProperty(QStringLiteral("userSettings"), &settings);
        QQmlComponent component(view->engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Harness.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(component.create(view->rootContext()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        view->setContent(QUrl(), &component, root);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        MeetingsFixture::TearDown();
    }

    QQuickItem* item(const QString& name) const { return qmltest::findItem(view->contentItem(), name); }
    QObject* object(const QString& name) const { return qmltest::findObject(view->contentItem(), name); }
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && qmltest::isShown(found);
    }
    static QString accessibleName(QObject* target)
    {
        return target ? QQmlProperty(target, QStringLiteral("Accessible.name"), qmlContext(target)).read().toString() : QString();
    }
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_TRUE(target);
        // Click where the item has come to rest: a list that has just grown lays out again.
        QPointer<QQuickItem> guard(target);
        auto centreOf = [&] { return guard ? guard->mapToScene(QPointF(guard->width() / 2, guard->height() / 2)) : QPointF(); };
        QPointF last = centreOf();
        QElapsedTimer still;
        still.start();
        waitUntil([&] {
            const QPointF now = centreOf();
            if (now != last)
                still.restart();
            last = now;
            return still.elapsed() >= 60;
        }, 2000);
        ASSERT_TRUE(guard);
        const QPointF centre = centreOf();
        // Press and release apart in time, as a hand does: a list tells a click from a flick by it.
        QTest::mousePress(view.get(), button, Qt::NoModifier, centre.toPoint());
        QTest::mouseRelease(view.get(), button, Qt::NoModifier, centre.toPoint(), 30);
    }
    // Types `text` into the focused item, key by key.
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(view.get(), *c);
    }
    void click(const QString& name) { click(item(name)); }
    // Lets bindings, polishes and queued calls run.
    void settle(int ms = 50) { waitUntil([] { return false; }, ms); }
};
