/*
 * Walks two trees of one window and sets them against each other: the Qt Quick item tree, for the
 * texts drawn, and the QAccessible tree, for what a screen reader is given. collectTexts and
 * collectNodes each flatten their tree depth first. coverage() then looks up each distinct drawn
 * text in the name, description, text and value of nodes not inside a control. The other checks
 * use the flattened accessibility tree alone: unnamed controls, controls Tab never reaches, and
 * siblings read bottom before top. Each call walks the window afresh.
 */
#include "views/common/AccessibilityAudit.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

namespace AccessibilityAudit {

namespace {
// Bounds collectNodes' recursion: a node deeper than this, and everything under it, is left out.
constexpr int kMaxDepth = 80;

// A text made only of punctuation or symbols, such as a lone "•", is not counted as shown.
bool hasLetterOrDigit(const QString& text)
{
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}

// The text an item draws, or nothing when it draws none (or one that is not to be read out).
QString withoutMnemonic(const QString& text)
{
    QString out;
    // An '&' followed by a character is dropped and that character kept: "&&" gives "&", "Save
    // &As" gives "Save As", and a trailing '&' stays.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out.append(text.at(i));
    }
    return out;
}

std::optional<QString> drawnText(QQuickItem* item)
{
    // A menu title's label draws "&Edit" as "Edit" with the E underlined.
    if (item->inherits("QQuickMnemonicLabel"))
        return withoutMnemonic(item->property("text").toString());
    if (item->inherits("QQuickText"))
        return item->property("text").toString();
    if (item->inherits("QQuickTextInput")) {
        // A password field's dots are not its text.
        if (item->property("echoMode").toInt() != 0)
            return std::nullopt;
        return item->property("text").toString();
    }
    if (item->inherits("QQuickTextEdit"))
        return item->property("text").toString();
    return std::nullopt;
}

void collectTexts(QQuickItem* item, const QRectF& clip, qreal opacity, QList<ShownText>& out)
{
    // A hidden item hides its whole subtree.
    if (!item->isVisible())
        return;
    // Opacity multiplies down the tree. A parent at 0.5 with a child at 0.1 gives 0.05, still
    // collected; 0.5 with 0.01 gives 0.005, and the child is skipped with all under it.
    const qreal shownOpacity = opacity * item->opacity();
    if (shownOpacity < 0.01)
        return;
    // The larger of set and implicit size, so a text squeezed into a zero-size item still counts
    // with the room its text needs.
    const QSizeF size(std::max(item->width(), item->implicitWidth()), std::max(item->height(), item->implicitHeight()));
    const QRectF rect = item->mapRectToScene(QRectF(QPointF(0, 0), size));
    if (const auto text = drawnText(item)) {
        const QString plain = normalised(*text);
        // The text counts when its rectangle overlaps the visible area at all, however much of it
        // is clipped.
        if (hasLetterOrDigit(plain) && rect.intersects(clip))
            out.append({plain, rect, item});
    }
    // Only a clipping item narrows what its children can show, and it clips to its set size, not
    // the implicit one used above. Once nothing is left visible, the subtree is skipped.
    const QRectF inner = item->clip() ? clip.intersected(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())))
                                      : clip;
    if (inner.isEmpty())
        return;
    for (QQuickItem* child : item->childItems())
        collectTexts(child, inner, shownOpacity, out);
}

QString roleName(QAccessible::Role role)
{
    // A role the meta-enum has no key for is named by its number.
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

void collectNodes(QAccessibleInterface* node, QQuickWindow* window, int depth, bool insideControl, QList<Node>& out)
{
    // A null or no-longer-valid interface, or one past kMaxDepth, ends the branch.
    if (!node || !node->isValid() || depth > kMaxDepth)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    Node n;
    n.depth = depth;
    n.role = roleName(node->role());
    n.name = node->text(QAccessible::Name);
    n.description = node->text(QAccessible::Description);
    if (QAccessibleTextInterface* text = node->textInterface())
        n.text = text->text(0, text->characterCount());
    n.value = node->text(QAccessible::Value);
    n.insideControl = insideControl;
    const QRect screen = node->rect();
    // node->rect() is on the screen. Mapping its corner puts rect in window coordinates, the same
    // as ShownText's.
    n.rect = QRectF(window->mapFromGlobal(screen.topLeft()), screen.size());
    n.focusable = state.focusable;
    n.checkable = state.checkable;
    n.checked = state.checked;
    n.object = node->object();
    out.append(n);
    // Once a control is met, every node below it is marked insideControl, however deep.
    const bool childrenInsideControl = insideControl || isControl(n);
    for (int i = 0; i < node->childCount(); ++i)
        collectNodes(node->child(i), window, depth + 1, childrenInsideControl, out);
}

QQuickItem* itemOf(const Node& node)
{
    return qobject_cast<QQuickItem*>(node.object.data());
}

}  // namespace

QQuickItem* tabStopFor(QQuickItem* control)
{
    // A list moved through with the arrow keys, or a control made of parts (a combo box's text
    // field): Tab lands on the whole, whichever part then holds the focus.
    for (QQuickItem* i = control ? control->parentItem() : nullptr; i; i = i->parentItem()) {
        if (i->activeFocusOnTab() && i->isEnabled()
            && (i->inherits("QQuickItemView") || i->inherits("QQuickComboBox") || i->inherits("QQuickSpinBox")))
            return i;
    }
    return control;
}

namespace {
bool tabReaches(QQuickItem* control)
{
    const QQuickItem* stop = tabStopFor(control);
    // The stop must itself take Tab focus and be enabled; with no such ancestor, the stop is the
    // control.
    return stop && stop->activeFocusOnTab() && stop->isEnabled();
}
}  // namespace

QString normalised(const QString& text)
{
    // Trims both ends and turns each run of whitespace into one space: "  Save\n  file " gives
    // "Save file".
    return text.simplified();
}

QList<ShownText> shownTexts(QQuickWindow* window)
{
    QList<ShownText> out;
    if (window && window->isVisible())
        collectTexts(window->contentItem(), QRectF(QPointF(0, 0), window->size()), 1.0, out);
    return out;
}

QList<Node> tree(QQuickWindow* window)
{
    QList<Node> out;
    if (window)
        collectNodes(QAccessible::queryAccessibleInterface(window), window, 0, false, out);
    return out;
}

Coverage& Coverage::operator+=(const Coverage& other)
{
    shown += other.shown;
    missing += other.missing;
    return *this;
}

Coverage coverage(QQuickWindow* window)
{
    QStringList carried;
    for (const Node& n : tree(window)) {
        // A node inside a control is left out: the screen reader gives the control's own name
        // instead.
        if (!n.insideControl)
            carried << normalised(n.name) << normalised(n.description) << normalised(n.text) << normalised(n.value);
    }
    Coverage out;
    QStringList counted;
    for (const ShownText& shown : shownTexts(window)) {
        // Each distinct text counts once, so a label drawn three times adds one to shown and at
        // most one to missing.
        if (counted.contains(shown.text))
            continue;
        counted << shown.text;
        // A substring match: a shown "Save" counts as heard when some node's name is "Save file".
        const bool found = std::any_of(carried.begin(), carried.end(), [&](const QString& c) { return c.contains(shown.text); });
        if (!found)
            out.missing << shown.text;
    }
    out.shown = int(counted.size());
    return out;
}

QStringList unreachableTexts(QQuickWindow* window)
{
    return coverage(window).missing;
}

bool isControl(const Node& node)
{
    static const QStringList roles{QStringLiteral("Button"),      QStringLiteral("CheckBox"),  QStringLiteral("RadioButton"),
                                   QStringLiteral("ComboBox"),    QStringLiteral("EditableText"), QStringLiteral("Slider"),
                                   QStringLiteral("SpinBox"),     QStringLiteral("Link"),      QStringLiteral("PageTab"),
                                   QStringLiteral("ButtonMenu"),  QStringLiteral("ButtonDropDown"), QStringLiteral("ListItem")};
    // Compared with the names roleName gives.
    return roles.contains(node.role);
}

QStringList unnamedControls(QQuickWindow* window)
{
    QStringList out;
    for (const Node& n : tree(window)) {
        // A name of only whitespace normalises to empty and counts as missing.
        if (isControl(n) && normalised(n.name).isEmpty()) {
            const QQuickItem* item = itemOf(n);
            // The object name may be empty. The position is cut to whole pixels.
            out << QStringLiteral("%1 %2 at %3,%4")
                       .arg(n.role, item ? item->objectName() : QString())
                       .arg(int(n.rect.x()))
                       .arg(int(n.rect.y()));
        }
    }
    return out;
}

QStringList controlsOffTheTabChain(QQuickWindow* window)
{
    QStringList out;
    for (const Node& n : tree(window)) {
        QQuickItem* item = itemOf(n);
        // Only enabled controls backed by a Quick item are checked.
        if (!isControl(n) || !item || !item->isEnabled())
            continue;
        if (!tabReaches(item))
            out << QStringLiteral("%1 \"%2\" (%3)").arg(n.role, n.name, item->objectName());
    }
    return out;
}

QStringList outOfReadingOrder(QQuickWindow* window)
{
    const QList<Node> nodes = tree(window);
    QStringList out;
    for (int i = 0; i < nodes.size(); ++i) {
        // The children of node i, in the order they are read.
        QList<int> children;
        // The nodes after i are its subtree until depth falls back to i's; those exactly one
        // deeper are its children. For example, depths 1,2,3,2,1 with i at the first give children
        // at the second and fourth.
        for (int j = i + 1; j < nodes.size() && nodes[j].depth > nodes[i].depth; ++j) {
            // A child with an empty rect has no place on screen and is not compared.
            if (nodes[j].depth == nodes[i].depth + 1 && !nodes[j].rect.isEmpty())
                children << j;
        }
        for (int k = 1; k < children.size(); ++k) {
            const Node& earlier = nodes[children[k - 1]];
            const Node& later = nodes[children[k]];
            // Same column means the horizontal ranges overlap. Only neighbouring children are
            // compared, so a pair is reported when the later one ends at or above the earlier
            // one's top.
            const bool sameColumn = later.rect.left() < earlier.rect.right() && earlier.rect.left() < later.rect.right();
            if (sameColumn && later.rect.bottom() <= earlier.rect.top())
                out << QStringLiteral("%1 \"%2\" | %3 \"%4\"").arg(earlier.role, earlier.name, later.role, later.name);
        }
    }
    return out;
}

}  // namespace AccessibilityAudit
