/*
 * Checks `Typography`, which registers the bundled font files and hands out fonts built from them.
 * `SetUpTestSuite` registers and verifies the fonts once, before any test, because faces resolve
 * only after registration. The tests then check four things. `face` must resolve each face name to
 * its own family and style at the pixel size asked. The twenty static constants must have a fixed
 * family, weight and pixel size, and the same values must be readable as QML properties. The
 * derived label fonts must add capitals and tracking. Every bundled family must have fallback
 * substitutes.
 */
#include "design/Typography.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

class TypographyTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both the registration and its verification must succeed before any face lookup below
        // means anything.
        ASSERT_TRUE(Typography::registerBundledFonts());
        ASSERT_TRUE(Typography::verifyBundledFonts());
    }
};

TEST_F(TypographyTest, EveryFaceResolvesByItsNameToItsOwnFile)
{
    struct Case {
        const char* faceName;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        {"InstrumentSerif-Regular", "Instrument Serif", "Regular"},
        {"InstrumentSans-Regular", "Instrument Sans", "Regular"},
        {"InstrumentSans-Medium", "Instrument Sans", "Medium"},
        {"InstrumentSans-SemiBold", "Instrument Sans", "SemiBold"},
        {"JetBrainsMono-Light", "JetBrains Mono", "Light"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faceName);
        // `QFontInfo` reports the font actually matched, not the one requested, so a family and
        // style equal to the expected ones show that the bundled file was chosen, not a fallback.
        const QFontInfo info(Typography::face(QString::fromLatin1(c.faceName), 14));
        EXPECT_EQ(info.family(), QLatin1StringView(c.family));
        EXPECT_EQ(info.styleName(), QLatin1StringView(c.style));
        EXPECT_EQ(info.pixelSize(), 14);
    }
}

TEST_F(TypographyTest, TheTwentyConstantsHaveTheirFaceAndPixelSize)
{
    using Make = QFont (*)();
    struct Case {
        const char* name;
        Make make;
        // A null family means the expected family is the platform's general system font, read
        // below.
        const char* family;  // null: the system family
        QFont::Weight weight;
        int pixelSize;
    };
    const Case cases[] = {
        {"serifRegular40", &Typography::serifRegular40, "Instrument Serif", QFont::Normal, 40},
        {"serifRegular28", &Typography::serifRegular28, "Instrument Serif", QFont::Normal, 28},
        {"sansSemiBold18", &Typography::sansSemiBold18, "Instrument Sans", QFont::DemiBold, 18},
        {"sansRegular16", &Typography::sansRegular16, "Instrument Sans", QFont::Normal, 16},
        {"sansMedium16", &Typography::sansMedium16, "Instrument Sans", QFont::Medium, 16},
        {"sansSemiBold16", &Typography::sansSemiBold16, "Instrument Sans", QFont::DemiBold, 16},
        {"sansRegular14", &Typography::sansRegular14, "Instrument Sans", QFont::Normal, 14},
        {"sansMedium14", &Typography::sansMedium14, "Instrument Sans", QFont::Medium, 14},
        {"sansSemiBold14", &Typography::sansSemiBold14, "Instrument Sans", QFont::DemiBold, 14},
        {"sansMedium12", &Typography::sansMedium12, "Instrument Sans", QFont::Medium, 12},
        {"sansSemiBold12", &Typography::sansSemiBold12, "Instrument Sans", QFont::DemiBold, 12},
        {"sansSemiBold10", &Typography::sansSemiBold10, "Instrument Sans", QFont::DemiBold, 10},
        {"monoLight14", &Typography::monoLight14, "JetBrains Mono", QFont::Light, 14},
        {"monoLight12", &Typography::monoLight12, "JetBrains Mono", QFont::Light, 12},
        {"systemUltraLight64", &Typography::systemUltraLight64, nullptr, QFont::ExtraLight, 64},
        {"system48", &Typography::system48, nullptr, QFont::Normal, 48},
        {"systemLight40", &Typography::systemLight40, nullptr, QFont::Light, 40},
        {"system32", &Typography::system32, nullptr, QFont::Normal, 32},
        {"system24", &Typography::system24, nullptr, QFont::Normal, 24},
        {"system20", &Typography::system20, nullptr, QFont::Normal, 20},
    };
    const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The constants are static, but reading them as properties needs an instance; those property
    // reads are what QML sees.
    Typography fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont f = c.make();
        EXPECT_EQ(f.family(), c.family ? QString::fromLatin1(c.family) : systemFamily);
        EXPECT_EQ(f.weight(), c.weight);
        EXPECT_EQ(f.pixelSize(), c.pixelSize);
        EXPECT_EQ(f.style(), QFont::StyleNormal);
        // The same font on every read, and the same one QML reads.
        EXPECT_EQ(c.make(), f);
        EXPECT_EQ(fonts.property(c.name).value<QFont>(), f);
    }
}

TEST_F(TypographyTest, SectionLabelIsMedium12InCapitalsWithTracking)
{
    const QFont f = Typography::sectionLabel();
    EXPECT_EQ(f.family(), QStringLiteral("Instrument Sans"));
    EXPECT_EQ(f.weight(), QFont::Medium);
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_EQ(f.capitalization(), QFont::AllUppercase);
    EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
    // QFont keeps spacing in 1/64 px steps: 0.08 is held as 0.078125.
    EXPECT_NEAR(f.letterSpacing(), 0.08, 1.0 / 64);
    // Drawn in capitals: "Title" takes the width of "TITLE" (plus tracking), not its own.
    QFont plain = Typography::sansMedium12();
    // The comparison font uses the same tracking, so the only difference left to measure is the
    // capitals.
    plain.setLetterSpacing(QFont::AbsoluteSpacing, 0.08);
    EXPECT_NEAR(QFontMetricsF(f).horizontalAdvance(QStringLiteral("Title")),
                QFontMetricsF(plain).horizontalAdvance(QStringLiteral("TITLE")), 0.01);
}

TEST_F(TypographyTest, GroupHeaderIsSemiBold12InCapitals)
{
    Typography fonts;
    const QFont f = Typography::groupHeader();
    EXPECT_EQ(fonts.property("groupHeader").value<QFont>(), f);
    QFont capitals = Typography::sansSemiBold12();
    capitals.setCapitalization(QFont::AllUppercase);
    // The group header is `sansSemiBold12` with capitals and nothing else changed: no tracking is
    // added.
    EXPECT_EQ(f, capitals);
    // Capitals are applied when the text is drawn, so "Today" measures the same width as "TODAY"
    // in the plain face.
    EXPECT_NEAR(QFontMetricsF(f).horizontalAdvance(QStringLiteral("Today")),
                QFontMetricsF(Typography::sansSemiBold12()).horizontalAdvance(QStringLiteral("TODAY")), 0.01);
}

TEST_F(TypographyTest, MissingCharactersFallBackToSystemFaces)
{
    // Each bundled family has a substitute list, so characters that family lacks can come from
    // other faces.
    EXPECT_FALSE(QFont::substitutes(QStringLiteral("Instrument Sans")).isEmpty());
    EXPECT_FALSE(QFont::substitutes(QStringLiteral("Instrument Serif")).isEmpty());
    EXPECT_FALSE(QFont::substitutes(QStringLiteral("JetBrains Mono")).isEmpty());
    // An unknown face is no crash, just the default font at the size asked.
    EXPECT_EQ(Typography::face(QStringLiteral("Nope-Regular"), 11).pixelSize(), 11);
}

}  // namespace
