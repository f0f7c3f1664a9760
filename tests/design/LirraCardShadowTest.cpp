/*
 * Checks the card shadow's layers for each scheme and the image render draws from them: grown by
 * kMargin on each side, heavier below the card than above, clear at the corner, and at the centre
 * the combined opacity of the layers.
 */
#include "design/LirraCardShadow.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using Layer = LirraCardShadow::Layer;

TEST(LirraCardShadow, OneShadowInDarkTwoInLight)
{
    EXPECT_EQ(LirraCardShadow::layers(ColorScheme::dark), (QList<Layer>{{0.15, 4, 0, 2}}));
    EXPECT_EQ(LirraCardShadow::layers(ColorScheme::light), (QList<Layer>{{0.04, 4, 0, 2}, {0.02, 8, 0, 4}}));
}

TEST(LirraCardShadow, FallsBelowTheCardAndFadesOut)
{
    const QSizeF card(100, 60);
    const qreal m = LirraCardShadow::kMargin;
    for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        const QImage img = LirraCardShadow::render(card, 12, scheme);
        ASSERT_EQ(img.size(), QSize(100 + 2 * m, 60 + 2 * m));
        const int cx = int(m + 50);
        // One pixel below the card's bottom edge against two above its top edge; a downward offset
        // makes the lower one darker.
        const int below = qAlpha(img.pixel(cx, int(m + 60 + 1)));
        const int above = qAlpha(img.pixel(cx, int(m - 2)));
        EXPECT_GT(below, above);  // offset downwards
        EXPECT_GT(below, 0);
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // gone by the edge of the margin
        // Under the card's middle the shadow is its full opacity (never more).
        const int full = qAlpha(img.pixel(cx, int(m + 30)));
        // Light layers stack as 1 - (1 - 0.04) * (1 - 0.02) = 0.0592, about 15 of 255.
        const double expected = scheme == ColorScheme::dark ? 0.15 : 1 - (1 - 0.04) * (1 - 0.02);
        EXPECT_NEAR(full / 255.0, expected, 0.01);
    }
}

}  // namespace
