/*
 * Test helpers for QML views. They show a scene in an active window, then find items by objectName
 * through the visual tree and the QObject tree. They also check what a user would meet: whether
 * the focused control shows its focus along the Tab chain, and whether each text has enough
 * contrast against what is painted under it. The contrast check first walks the whole scene once
 * in paint order, recording filled rectangles and visible enabled texts, then measures each text
 * against the fills that were painted before it. Failures come back as readable lines for
 * assertions.
 */
#include "QmlTestSupport.h"

#include "design/Contrast.h"
#include "views/common/AccessibilityAudit.h"

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <QVariant>

#include <algorithm>

namespace qmltest {

QQuickItem* showActive(QQuickView& view, const char* scene, const char* url, QString* error)
{
    // The qrc:/ import path lets the scene import the app's modules. The component is created in
    // the engine's root context and handed to the view, so the view does not load a URL of its
    // own.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(view.engine());
    component.setData(scene, QUrl(QString::fromLatin1(url)));
    auto* root = qobject_cast<QQuickItem*>(component.create(view.engine()->rootContext()));
    if (!root) {
        *error = component.errorString();
        return nullptr;
    }
    view.setContent(QUrl(), nullptr, root);
    view.show();
    view.requestActivate();
    // Keyboard tests need the window to be active, because key clicks and focus only reach an
    // active window.
    if (!QTest::qWaitForWindowActive(&view)) {
        *error = QStringLiteral("the window did not become active");
        return nullptr;
    }
    return root;
}

QQuickItem* findItem(QQuickItem* in, const QString& name)
{
    if (!in)
        return nullptr;
    // The search is depth first: each child's name is checked before its descendants, so the
    // shallowest match along the first branch wins.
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
    // For a visual item, its visual children are searched first and its QObject children after; an
    // object that appears in both lists can be visited twice.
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
    // A zero-sized item counts as not shown, even when it is visible.
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return true;
}

bool showsFocus(QQuickItem* focused)
{
    if (!focused || !isShown(focused))
        return false;
    // A text field shows focus through its caret, so a ring is not looked for.
    if (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit"))
        return focused->property("cursorVisible").toBool();
    const QList<QQuickItem*> rings = findItems(focused, QStringLiteral("focusRing"));
    return std::any_of(rings.begin(), rings.end(), [](QQuickItem* ring) { return isShown(ring); });
}

QStringList tabStopsWithoutRing(QQuickWindow* window, QStringList* visited, int maxStops)
{
    QStringList out;
    QList<QQuickItem*> seen;
    // Each pass records the current stop and then presses Tab. The loop ends when a stop comes
    // round again or when maxStops is reached. A pass where nothing has the focus is reported, and
    // Tab is still pressed so the walk carries on.
    for (int i = 0; i < maxStops; ++i) {
        QQuickItem* focused = window->activeFocusItem();
        if (!focused || focused == window->contentItem()) {
            out << QStringLiteral("nothing has the focus after stop %1").arg(i);
        } else {
            if (seen.contains(focused))
                break;
            seen << focused;
            QString name = focused->objectName();
            // An unnamed stop is reported by its text, which can be empty.
            if (name.isEmpty())
                name = focused->property("text").toString();
            if (visited)
                *visited << name;
            if (!showsFocus(focused)) {
                out << QStringLiteral("%1 (%2)%3").arg(name, QString::fromLatin1(focused->metaObject()->className()),
                                                       isShown(focused) ? QString() : QStringLiteral(", hidden"));
            }
        }
        QTest::keyClick(window, Qt::Key_Tab);
    }
    return out;
}

} // namespace qmltest

namespace qmltest {

namespace {

struct Fill {
    QRectF rect;   // in scene coordinates, already clipped
    QColor color;  // with the item's effective opacity in its alpha
};

struct Painted {
    QQuickItem* item;
    QRectF clip;
    double opacity;
    // The fill count taken when the text was reached. Only fills earlier in the list, meaning
    // painted under the text, count as its background.
    qsizetype fillsBefore;  // how many fills were painted before it
};

bool isText(QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// The scene in paint order: below-zero children under their parent, the parent, then the rest.
void walk(QQuickItem* item, QRectF clip, double opacity, bool enabled, QList<Fill>& fills, QList<Painted>& texts,
          QQuickItem* root, bool inRoot)
{
    // Invisible or fully transparent items are skipped together with their whole subtree.
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    opacity *= item->opacity();
    enabled = enabled && item->isEnabled();
    inRoot = inRoot || item == root;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->clip())
        clip = clip.intersected(rect);

    QList<QQuickItem*> children = item->childItems();
    // The sort is stable, so siblings with equal z keep their declaration order, which is their
    // paint order.
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (QQuickItem* child : children)
        if (child->z() < 0)
            walk(child, clip, opacity, enabled, fills, texts, root, inRoot);

    // Rectangles are recorded wherever they are, even outside root, so a background drawn by an
    // ancestor still counts. Texts are recorded only inside root and only while every ancestor is
    // enabled.
    if (item->inherits("QQuickRectangle")) {
        QColor color = item->property("color").value<QColor>();
        // The fill's alpha carries the accumulated opacity of the whole chain. A fully transparent
        // fill is dropped.
        color.setAlphaF(float(color.alphaF() * opacity));
        if (color.alpha() > 0)
            fills.append({rect.intersected(clip), color});
    } else if (inRoot && enabled && isText(item)) {
        texts.append({item, clip, opacity, fills.size()});
    }

    for (QQuickItem* child : children)
        if (child->z() >= 0)
            walk(child, clip, opacity, enabled, fills, texts, root, inRoot);
}

// The middle of what the text draws, in scene coordinates.
QPointF glyphsCentre(QQuickItem* text)
{
    const double width = text->width(), height = text->height();
    // The content size is clamped to the item, so an elided or overflowing text is measured at its
    // box. For example, width 100 with contentWidth 40 and right alignment gives x = 100 - 20 =
    // 80.
    const double contentWidth = std::min(width, text->property("contentWidth").toDouble());
    const double contentHeight = std::min(height, text->property("contentHeight").toDouble());
    const int align = text->property("horizontalAlignment").toInt();
    double x = contentWidth / 2;
    if (align & Qt::AlignRight)
        x = width - contentWidth / 2;
    else if (align & Qt::AlignHCenter)
        x = width / 2;
    const int valign = text->property("verticalAlignment").toInt();
    double y = contentHeight / 2;
    if (valign & Qt::AlignBottom)
        y = height - contentHeight / 2;
    else if (valign & Qt::AlignVCenter)
        y = height / 2;
    return text->mapToScene(QPointF(x, y));
}

}  // namespace

QStringList unreadableTexts(QQuickItem* root)
{
    QStringList problems;
    if (!root || !root->window())
        return problems;
    QQuickWindow* window = root->window();
    QList<Fill> fills;
    QList<Painted> texts;
    const QRectF scene(0, 0, window->width(), window->height());
    walk(window->contentItem(), scene, 1.0, true, fills, texts, root, false);

    for (const Painted& painted : texts) {
        QQuickItem* text = painted.item;
        const QString shown = text->property("text").toString().trimmed();
        if (shown.isEmpty() || text->width() <= 0 || text->height() <= 0)
            continue;
        const QPointF at = glyphsCentre(text);
        // The text's centre is tested against the clip accumulated from its clipping ancestors.
        // The clip starts as the window's rectangle.
        if (!painted.clip.contains(at))
            continue;  // scrolled or clipped out of sight
        QColor beneath = window->color();
        // The window's colour is made opaque so that the background stack starts from a solid
        // colour.
        beneath.setAlpha(255);
        for (qsizetype i = 0; i < painted.fillsBefore; ++i)
            if (fills[i].rect.contains(at))
                beneath = contrast::over(fills[i].color, beneath);
        QColor ink = text->property("color").value<QColor>();
        ink.setAlphaF(float(ink.alphaF() * painted.opacity));
        const QColor drawn = contrast::over(ink, beneath);
        const QFont font = text->property("font").value<QFont>();
        // Without a pixel size, the point size is converted at 4/3 pixels per point: 12 pt counts
        // as 16 px.
        const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4.0 / 3.0;
        const double needed = contrast::required(pixels, font.weight());
        const double got = contrast::ratio(drawn, beneath);
        // The small tolerance keeps a ratio that equals the requirement, apart from rounding, from
        // being reported.
        if (got + 1e-6 < needed) {
            // An unnamed text is named by its first 40 characters, in quotes.
            const QString name = text->objectName().isEmpty() ? QStringLiteral("\"%1\"").arg(shown.left(40)) : text->objectName();
            problems << QStringLiteral("%1: %2 < %3 (text %4 on %5)")
                            .arg(name)
                            .arg(got, 0, 'f', 2)
                            .arg(needed, 0, 'f', 1)
                            .arg(drawn.name(), beneath.name());
        }
    }
    return problems;
}

double effectiveOpacity(QQuickItem* item)
{
    // A null item gives 0, because the loop never runs.
    double opacity = item ? 1.0 : 0.0;
    for (QQuickItem* i = item; i; i = i->parentItem())
        opacity *= i->opacity();
    return opacity;
}

std::string unreadableReport(QQuickItem* root)
{
    // The lines are joined with newlines, so an empty list gives an empty string.
    return unreadableTexts(root).join(QLatin1Char('\n')).toStdString();
}

QStringList accessibilityProblems(QQuickWindow* window)
{
    QStringList problems;
    // Each audit's findings get a prefix, in a fixed order: texts, then unnamed controls, then
    // controls off the Tab chain.
    for (const QString& t : AccessibilityAudit::unreachableTexts(window))
        problems << QStringLiteral("text: ") + t;
    for (const QString& c : AccessibilityAudit::unnamedControls(window))
        problems << QStringLiteral("unnamed: ") + c;
    for (const QString& c : AccessibilityAudit::controlsOffTheTabChain(window))
        problems << QStringLiteral("off Tab: ") + c;
    return problems;
}

}  // namespace qmltest
