/*
 * Checks that every symbol name leads to a bundled icon file and renders, tinted, at a given size.
 * Lookup goes through `Symbols` (by name, by resource path, or by the QML-facing `source`), and
 * `SymbolImage::render` draws the icon. Unknown names and zero sizes give empty or null results at
 * each of these steps. Filled glyphs paint their interior, while outline glyphs leave it clear.
 */
#include "design/SymbolImage.h"
#include "design/Symbols.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Counts the pixels that are drawn at all, and checks that every one of them has the tint.
int tintedCoverage(const QImage& image, const QColor& tint)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Antialiased edges are partly transparent and blend with nothing, so only fully
            // opaque pixels are held to the tint, within 1 per channel.
            if (c.alpha() < 255)
                continue;
            ++covered;
            EXPECT_NEAR(c.red(), tint.red(), 1) << x << "," << y;
            EXPECT_NEAR(c.green(), tint.green(), 1) << x << "," << y;
            EXPECT_NEAR(c.blue(), tint.blue(), 1) << x << "," << y;
        }
    }
    return covered;
}

TEST(Symbols, EveryNameHasABundledIconThatRendersInTheTint)
{
    const QColor tint(0x4A, 0xDE, 0x80);
    for (const QString& name : Symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QFile::exists(Symbols::resourcePath(name)));
        const QImage image = SymbolImage::render(name, QSize(28, 28), tint);
        ASSERT_FALSE(image.isNull());
        // More than 10 of the 784 pixels must be opaque and tinted, so an icon that draws nothing,
        // or only a few stray pixels, fails.
        EXPECT_GT(tintedCoverage(image, tint), 10);
    }
    // These are names the views ask for, so each must be known to `find`.
    for (const char* used : {"mic.fill", "sparkles", "checkmark.circle.fill", "doc.text", "text.alignleft", "list.bullet.clipboard"})
        EXPECT_TRUE(Symbols::find(QString::fromLatin1(used))) << used;
}

TEST(Symbols, UnknownNamesDrawNothing)
{
    EXPECT_EQ(Symbols::find(u"no.such.symbol"), nullptr);
    EXPECT_TRUE(Symbols::resourcePath(u"no.such.symbol").isEmpty());
    EXPECT_TRUE(SymbolImage::render(u"no.such.symbol", QSize(16, 16), Qt::red).isNull());
    // A known name still renders nothing at a zero size.
    EXPECT_TRUE(SymbolImage::render(u"mic.fill", QSize(0, 0), Qt::red).isNull());
    Symbols qml;
    // The QML URL is a `qrc:` path, and "mic.fill" maps to "mic.svg", so a symbol's name and its
    // file name need not match.
    EXPECT_EQ(qml.source(QStringLiteral("mic.fill")), QStringLiteral("qrc:/Lirra/Design/resources/symbols/mic.svg"));
    EXPECT_TRUE(qml.source(QStringLiteral("nope")).isEmpty());
}

TEST(Symbols, SolidGlyphsAreFilled)
{
    // The middle of the play triangle is painted only when the glyph is filled.
    const QImage play = SymbolImage::render(u"play.fill", QSize(48, 48), Qt::black);
    // Pixel (22,24) lies inside the triangle of the 48×48 glyph; an alpha above 200 there means
    // the glyph is filled rather than outlined.
    EXPECT_GT(qAlpha(play.pixel(22, 24)), 200);
    const QImage circle = SymbolImage::render(u"circle", QSize(48, 48), Qt::black);
    // The centre of the outline circle stays fully transparent.
    EXPECT_EQ(qAlpha(circle.pixel(24, 24)), 0);
}

}  // namespace
