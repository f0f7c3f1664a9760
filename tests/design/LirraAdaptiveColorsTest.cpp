/*
 * Checks that the palette gives each named colour its own dark and light value. Each accessor is
 * reached through a pointer to member and is also looked up by name. The row count must match
 * entries(). Other checks cover the default scheme, an unknown name and pick's choice by scheme.
 */
#include "design/LirraAdaptiveColors.h"

#include <gtest/gtest.h>

namespace {
using Member = QColor (LirraAdaptiveColors::*)() const;

// One row per accessor: the expected dark and light RGB without alpha, and whether the member is a
// tint whose dark value must come out at 0.3 alpha.
struct MemberCase {
    const char* name;
    Member member;
    QRgb dark;
    QRgb light;
    bool tint;
};

// Every member through its own accessor, so a member wired to another's values shows.
const MemberCase kMembers[] = {
    {"textPrimary", &LirraAdaptiveColors::textPrimary, 0xF5F2EE, 0x1A1A1A, false},
    {"textSecondary", &LirraAdaptiveColors::textSecondary, 0xA8A49C, 0x5C5850, false},
    {"textTertiary", &LirraAdaptiveColors::textTertiary, 0x938E85, 0x69655F, false},
    {"accent", &LirraAdaptiveColors::accent, 0xE8B87A, 0x825628, false},
    {"background", &LirraAdaptiveColors::background, 0x141413, 0xFAF8F5, false},
    {"surface", &LirraAdaptiveColors::surface, 0x1F1E1C, 0xF0EDE8, false},
    {"cardBackground", &LirraAdaptiveColors::cardBackground, 0x28271F, 0xFFFFFF, false},
    {"border", &LirraAdaptiveColors::border, 0x3A3730, 0xE2DDD6, false},
    {"green", &LirraAdaptiveColors::green, 0x4ADE80, 0x1B4332, false},
    {"statusGreen", &LirraAdaptiveColors::statusGreen, 0x4ADE80, 0x166534, false},
    {"buttonFill", &LirraAdaptiveColors::buttonFill, 0x2D6A4F, 0x1B4332, false},
    {"red", &LirraAdaptiveColors::red, 0xF87171, 0x991B1B, false},
    {"amber", &LirraAdaptiveColors::amber, 0xFBBF24, 0x92400E, false},
    {"redTint", &LirraAdaptiveColors::redTint, 0x7F1D1D, 0xFEE2E2, true},
    {"amberTint", &LirraAdaptiveColors::amberTint, 0x78350F, 0xFEF3C7, true},
    {"greenTint", &LirraAdaptiveColors::greenTint, 0x14532D, 0xDCFCE7, true},
    {"warningTint", &LirraAdaptiveColors::warningTint, 0x78350F, 0xFEF3E2, true},
    {"textOnBrightFill", &LirraAdaptiveColors::textOnBrightFill, 0x141413, 0xFFFFFF, false},
};

TEST(LirraAdaptiveColors, EachMemberIsItsDarkOrLightValue)
{
    const LirraAdaptiveColors dark(ColorScheme::dark);
    const LirraAdaptiveColors light(ColorScheme::light);
    for (const MemberCase& m : kMembers) {
        SCOPED_TRACE(m.name);
        // The same pointer to member is called on both instances, so a row can only pass if that
        // accessor itself returns both values.
        const QColor d = (dark.*m.member)();
        const QColor l = (light.*m.member)();
        // Masking rgb() with 0xFFFFFF drops the alpha byte, so the colour is compared apart from
        // its opacity, which is checked on its own below.
        EXPECT_EQ(d.rgb() & 0xFFFFFF, m.dark);
        EXPECT_EQ(l.rgb() & 0xFFFFFF, m.light);
        // Tints are see-through in the dark scheme only.
        EXPECT_NEAR(d.alphaF(), m.tint ? 0.3 : 1.0, 1e-4);
        EXPECT_EQ(l.alpha(), 255);
        // Reading by name (as QML does) gives the same colour.
        EXPECT_EQ(dark.named(QString::fromLatin1(m.name)), d);
        EXPECT_EQ(light.named(QString::fromLatin1(m.name)), l);
    }
    // Ties the table to entries(), so a colour added to the palette without a row here fails the
    // test.
    EXPECT_EQ(std::size(kMembers), LirraAdaptiveColors::entries().size());
}

TEST(LirraAdaptiveColors, DefaultsToLightAndAnswersUnknownNamesWithNoColour)
{
    EXPECT_EQ(LirraAdaptiveColors().colorScheme(), ColorScheme::light);
    EXPECT_EQ(LirraAdaptiveColors().textPrimary(), QColor(0x1A, 0x1A, 0x1A));
    // An unknown name yields an invalid QColor rather than any palette colour.
    EXPECT_FALSE(LirraAdaptiveColors().named(QStringLiteral("purple")).isValid());
}

TEST(LirraAdaptiveColors, PickTakesTheSchemesValueOfAnOffPaletteColour)
{
    // pick takes the dark value first and the light one second; each scheme must return its own.
    EXPECT_EQ(LirraAdaptiveColors(ColorScheme::dark).pick(u"#111111", u"#EEEEEE"), QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(LirraAdaptiveColors(ColorScheme::light).pick(u"#111111", u"#EEEEEE"), QColor(0xEE, 0xEE, 0xEE));
}
}  // namespace
