/*
 * Loads the Lirra.Design QML module, builds a gallery of its shared components in a QQuickView and
 * checks them against LirraAdaptiveColors palettes and Typography fonts in light and dark schemes,
 * including pixels grabbed from the window. ThemeManager is shared by the whole process: a test
 * sets a preference and TearDown puts it back to system so later tests start alike. Items are
 * found by objectName through the object tree, except the meter's Repeater bars, which need an
 * item-tree search.
 */
#include "design/Color.h"
#include "design/LirraAdaptiveColors.h"
#include "design/ThemeManager.h"
#include "design/Typography.h"

#include "TestSupport.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Imports the statically linked plugin so "import Lirra.Design" resolves in the gallery.
Q_IMPORT_QML_PLUGIN(Lirra_DesignPlugin)

namespace {

// Repeater delegates are children in the item tree only, not in the object tree.
QQuickItem* findItem(QQuickItem* in, const QString& name)
{
    // Depth-first over child items; the first match wins.
    for (QQuickItem* child : in->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// A small gallery of the shared components, on the window background.
const char* kGallery = R"(
import QtQuick
import Lirra.Design

Rectangle {
    id: root
    width: 420; height: 300
    color: AdaptiveColors.background
    property real level: 0
    property string completedName: completed.Accessible.name

    Column {
        x: 20; y: 20
        spacing: 12
        Row {
            spacing: 8
            StatusBadge { objectName: "draft"; status: "draft" }
            StatusBadge { objectName: "recording"; status: "recording" }
            StatusBadge { objectName: "paused"; status: "paused" }
            StatusBadge { id: completed; objectName: "completed"; status: "completed" }
            MeetingTypeBadge { objectName: "type"; type: "Discovery Call" }
            AudioWaveIndicator { objectName: "meter"; audioLevel: root.level }
        }
        SectionLabel { objectName: "label"; text: "Title" }
        Item {
            width: 380; height: card.height
            CardShadow { anchors.fill: card; cornerRadius: 12 }
            SectionCard {
                id: card
                objectName: "card"
                width: 380
                title: "Summary"
                icon: "sparkles"
                Text { objectName: "cardBody"; text: "Body text"; font: Fonts.sansRegular14; color: AdaptiveColors.textSecondary }
            }
        }
    }
}
)";

class DesignComponents : public testing::Test {
protected:
    void SetUp() override
    {
        // Fonts are registered before the components are created, so their fonts compare equal to
        // Typography's.
        Typography::registerBundledFonts();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(view->engine());
        component.setData(kGallery, QUrl(QStringLiteral("qrc:/test/Gallery.qml")));
        // A QML error stops the test here with the component's error text.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(component.create(view->engine()->rootContext()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        view->setContent(QUrl(), nullptr, root);
        view->resize(420, 300);
        view->show();
    }
    void TearDown() override { ThemeManager::shared().setPreference(ThemePreference::system); }

    QQuickItem* item(const char* name) const
    {
        // Searches the object tree, so it does not find the meter's Repeater bars.
        auto* found = root->findChild<QQuickItem*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QColor color(QObject* o, const char* property) { return o->property(property).value<QColor>(); }
    // The badge's first child item is taken as its text; value(0) gives null when there is none,
    // which callers assert on.
    static QQuickItem* label(QQuickItem* badge) { return badge->childItems().value(0); }

    // Saves what the gallery shows, when asked, for a person to look at.
    void keepScreenshot(const QImage& image, const char* scheme) const
    {
        // Only saved when the variable names a folder, as gallery-light.png or gallery-dark.png.
        const QString dir = qEnvironmentVariable("LIRRA_DESIGN_GALLERY_DIR");
        if (!dir.isEmpty())
            image.save(QDir(dir).filePath(QStringLiteral("gallery-%1.png").arg(QLatin1StringView(scheme))));
    }

    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;
};

TEST_F(DesignComponents, StatusBadgesShowTheirLabelAndColoursInEachScheme)
{
    // Member-function pointers let one table be read against either scheme's palette.
    struct Case {
        const char* status;
        const char* label;
        QColor (LirraAdaptiveColors::*text)() const;
        QColor (LirraAdaptiveColors::*background)() const;
    };
    const Case cases[] = {
        {"draft", "Draft", &LirraAdaptiveColors::textTertiary, &LirraAdaptiveColors::surface},
        {"recording", "Recording", &LirraAdaptiveColors::red, &LirraAdaptiveColors::redTint},
        {"paused", "Paused", &LirraAdaptiveColors::amber, &LirraAdaptiveColors::amberTint},
        {"completed", "Complete", &LirraAdaptiveColors::statusGreen, &LirraAdaptiveColors::greenTint},
    };
    for (ThemePreference pref : {ThemePreference::light, ThemePreference::dark}) {
        ThemeManager::shared().setPreference(pref);
        // Built separately from ThemeManager, to compare with what the QML shows.
        const LirraAdaptiveColors palette(pref == ThemePreference::dark ? ColorScheme::dark : ColorScheme::light);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.status) + (pref == ThemePreference::dark ? " dark" : " light"));
            QQuickItem* badge = item(c.status);
            ASSERT_TRUE(badge);
            QQuickItem* text = label(badge);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->property("text").toString(), QLatin1StringView(c.label));
            EXPECT_EQ(color(text, "color"), (palette.*c.text)());
            EXPECT_EQ(color(badge, "color"), (palette.*c.background)());
            EXPECT_EQ(text->property("font").value<QFont>(), Typography::sansSemiBold10());
            // 8 px either side, 3 above and below.
            EXPECT_DOUBLE_EQ(badge->width(), text->implicitWidth() + 16);
            EXPECT_DOUBLE_EQ(badge->height(), text->implicitHeight() + 6);
            EXPECT_DOUBLE_EQ(badge->property("radius").toDouble(), 4);
        }
    }
    // The completed badge's accessible name is its visible label.
    EXPECT_EQ(root->property("completedName").toString(), QStringLiteral("Complete"));
}

TEST_F(DesignComponents, MeetingTypeBadgeIsNeutral)
{
    ThemeManager::shared().setPreference(ThemePreference::dark);
    QQuickItem* badge = item("type");
    ASSERT_TRUE(badge);
    EXPECT_EQ(label(badge)->property("text").toString(), QStringLiteral("Discovery Call"));
    EXPECT_EQ(color(label(badge), "color"), LirraAdaptiveColors(ColorScheme::dark).textSecondary());
    EXPECT_EQ(color(badge, "color"), LirraAdaptiveColors(ColorScheme::dark).surface());
}

TEST_F(DesignComponents, SectionCardFramesItsContentBelowTheHeading)
{
    ThemeManager::shared().setPreference(ThemePreference::light);
    QQuickItem* card = item("card");
    QQuickItem* body = item("cardBody");
    ASSERT_TRUE(card && body);
    const QColor surface = LirraAdaptiveColors(ColorScheme::light).surface();
    EXPECT_EQ(color(card, "color"), surface);
    EXPECT_DOUBLE_EQ(card->property("radius").toDouble(), 12);
    auto* heading = card->property("heading").value<QQuickItem*>();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->property("text").toString(), QStringLiteral("Summary"));
    EXPECT_EQ(color(heading, "color"), LirraAdaptiveColors(ColorScheme::light).textPrimary());

    // Padding 16, the heading row, spacing 16, then the content.
    const QPointF headingAt = heading->mapToItem(card, QPointF(0, 0));
    const QPointF bodyAt = body->mapToItem(card, QPointF(0, 0));
    // At least 16 + 14 + 8 = 38 px from the card's edge, less half a pixel.
    EXPECT_GE(headingAt.x(), 16 + 14 + 8 - 0.5);  // after the 14 px symbol and 8 px gap
    EXPECT_DOUBLE_EQ(bodyAt.x(), 16);
    // Body top is padding 16, plus the heading row's height, plus spacing 16.
    EXPECT_NEAR(bodyAt.y(), 16 + heading->parentItem()->height() + 16, 0.5);
    // The card ends 16 px of padding below the body.
    EXPECT_NEAR(card->height(), bodyAt.y() + body->height() + 16, 0.5);

    const QImage shot = view->grabWindow();
    keepScreenshot(shot, "light");
    // Inside the card (right of the heading, above the body) the fill is the surface colour.
    const QPointF inside = card->mapToScene(QPointF(card->width() - 20, 8));
    EXPECT_EQ(shot.pixelColor(inside.toPoint()).rgb(), surface.rgb());
    // 10 px right of the card and 6 above it lies on the window background.
    const QPointF outside = card->mapToScene(QPointF(card->width() + 10, -6));
    EXPECT_EQ(shot.pixelColor(outside.toPoint()).rgb(), LirraAdaptiveColors(ColorScheme::light).background().rgb());
}

TEST_F(DesignComponents, TheWholeGalleryRedrawsWhenTheSchemeChanges)
{
    ThemeManager::shared().setPreference(ThemePreference::dark);
    const LirraAdaptiveColors dark(ColorScheme::dark);
    EXPECT_EQ(color(root, "color"), dark.background());
    EXPECT_EQ(color(item("label"), "color"), dark.textTertiary());
    EXPECT_EQ(color(item("card"), "color"), dark.surface());

    const QImage shot = view->grabWindow();
    keepScreenshot(shot, "dark");
    const QPointF inside = item("card")->mapToScene(QPointF(item("card")->width() - 20, 8));
    EXPECT_EQ(shot.pixelColor(inside.toPoint()).rgb(), dark.surface().rgb());
    // A dark-scheme tint is see-through: the "Complete" badge's fill is greenTint at 0.3 over
    // the window background.
    QQuickItem* badge = item("completed");
    // 3 px in from the badge's right edge at mid-height, inside its fill but clear of the label.
    const QPoint corner = badge->mapToScene(QPointF(badge->width() - 3, badge->height() / 2)).toPoint();
    const QColor seen = shot.pixelColor(corner);
    const QColor bg = dark.background(), tint = Color::fromHex(u"14532D");
    // Each channel is 0.3 of the tint plus 0.7 of the background, within 2 for rounding.
    EXPECT_NEAR(seen.red(), 0.3 * tint.red() + 0.7 * bg.red(), 2);
    EXPECT_NEAR(seen.green(), 0.3 * tint.green() + 0.7 * bg.green(), 2);
    EXPECT_NEAR(seen.blue(), 0.3 * tint.blue() + 0.7 * bg.blue(), 2);
}

TEST_F(DesignComponents, SectionLabelDrawsCapitalsButKeepsItsText)
{
    QQuickItem* l = item("label");
    EXPECT_EQ(l->property("text").toString(), QStringLiteral("Title"));
    // The text property keeps its case; the sectionLabel font does the drawing.
    EXPECT_EQ(l->property("font").value<QFont>(), Typography::sectionLabel());
}

TEST_F(DesignComponents, LevelMeterBarsSettleOnTheComputedHeights)
{
    QQuickItem* meter = item("meter");
    ASSERT_TRUE(meter);
    auto bars = [&] {
        QList<QQuickItem*> out;
        for (int i = 0; i < 4; ++i)
            out << findItem(meter, QStringLiteral("audioWaveBar_%1").arg(i));
        return out;
    };
    ASSERT_FALSE(bars().contains(nullptr));
    for (QQuickItem* b : bars()) {
        // At level 0 each bar rests at 2.4 high and 3 wide.
        EXPECT_DOUBLE_EQ(b->height(), 2.4);
        EXPECT_DOUBLE_EQ(b->width(), 3);
    }
    // Four bars of 3 and three gaps of 2 make 18.
    EXPECT_DOUBLE_EQ(meter->implicitWidth(), 4 * 3 + 3 * 2);
    EXPECT_DOUBLE_EQ(meter->implicitHeight(), 16);

    // Bars reach their heights over time, so this polls for up to 5 s and accepts 0.06 of error.
    auto settledAt = [&](const QList<double>& expected) {
        return waitUntil([&] {
            const auto b = bars();
            for (int i = 0; i < 4; ++i)
                if (std::abs(b[i]->height() - expected[i]) > 0.06)
                    return false;
            return true;
        }, 5000);
    };
    root->setProperty("level", 1.0);
    // The full-level heights of the static table.
    EXPECT_TRUE(settledAt({11.92, 16, 15.048, 13.552}));
    root->setProperty("level", 0.0);
    EXPECT_TRUE(settledAt({2.4, 2.4, 2.4, 2.4}));
}

}  // namespace
