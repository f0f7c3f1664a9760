// Every pairing of palette colours the views draw, computed from the palette itself in both
// schemes: texts at 4.5:1 (3:1 when large), the parts of controls that show what they are and
// their state at 3:1 (WCAG AA). The pairs are those of the views; a view that adds a pairing
// adds it here. (The view tests also measure what they really draw, text by text.)
#include "design/Contrast.h"
#include "design/LirraAdaptiveColors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A palette member drawn at an opacity (1 unless the view fades it).
struct Layer {
    const char* member;
    double opacity = 1.0;
};

struct Pair {
    const char* use;
    Layer foreground;
    std::vector<Layer> beneath;  // bottom first; the first is opaque
    double required = contrast::kText;
};

const double kLarge = contrast::kLargeText;
const double kThin = contrast::kThinText;
const double kControl = contrast::kControl;

const std::vector<Pair>& pairs()
{
    static const std::vector<Pair> all = {
        // Texts on the three grounds: window and panes, section cards and chips, raised cards.
        {"primary text on the window", {"textPrimary"}, {{"background"}}},
        {"primary text in a section card", {"textPrimary"}, {{"surface"}}},
        {"primary text on a card", {"textPrimary"}, {{"cardBackground"}}},
        {"secondary text on the window", {"textSecondary"}, {{"background"}}},
        {"secondary text (type badge, descriptions) in a section card", {"textSecondary"}, {{"surface"}}},
        {"secondary text on a card", {"textSecondary"}, {{"cardBackground"}}},
        {"muted text, placeholders, section labels on the window", {"textTertiary"}, {{"background"}}},
        {"muted text, the Draft badge in a section card", {"textTertiary"}, {{"surface"}}},
        {"muted text (dates) on a card", {"textTertiary"}, {{"cardBackground"}}},
        // Selected rows keep their texts readable.
        {"selected meeting card: date line", {"textTertiary"}, {{"background"}, {"green", 0.1}}},
        {"selected meeting card: title", {"textPrimary"}, {{"background"}, {"green", 0.1}}},
        {"selected note card: date", {"textTertiary"}, {{"background"}, {"green", 0.08}}},
        {"selected enhanced-note card: date", {"textTertiary"}, {{"background"}, {"accent", 0.08}}},
        {"selected enhanced-note card: summary", {"textSecondary"}, {{"background"}, {"accent", 0.08}}},
        // The accent as text.
        {"decision numbers in a section card", {"accent"}, {{"surface"}}},
        {"accent text on the window (Enhancing, the ready page)", {"accent"}, {{"background"}}},
        {"accent on a card (the enhanced-note card's symbol and popover)", {"accent"}, {{"cardBackground"}}},
        {"the AI Enhanced badge", {"accent"}, {{"background"}, {"warningTint"}}},
        {"the Coming Soon badge in a settings card", {"accent"}, {{"surface"}, {"warningTint"}}},
        // Greens.
        {"speaker labels and section symbols in a section card", {"green"}, {{"surface"}}},
        {"Show/Hide and links on the window", {"green"}, {{"background"}}},
        {"topic chips in a section card", {"green"}, {{"surface"}, {"green", 0.1}}},
        {"topic chips on the window", {"green"}, {{"background"}, {"green", 0.1}}},
        {"the selected type chip", {"green"}, {{"cardBackground"}, {"greenTint"}}},
        {"the action-item badge on a card", {"green"}, {{"cardBackground"}, {"green", 0.1}}},
        {"the Complete badge", {"statusGreen"}, {{"surface"}, {"greenTint"}}},
        {"the Complete badge on the window", {"statusGreen"}, {{"background"}, {"greenTint"}}},
        {"granted, in a settings card", {"statusGreen"}, {{"surface"}}},
        // Red and amber states.
        {"Recording in progress on a meeting card", {"red"}, {{"background"}}},
        {"the Recording badge", {"red"}, {{"surface"}, {"redTint"}}},
        {"errors on a card", {"red"}, {{"cardBackground"}}},
        {"the transcription warning row", {"red"}, {{"background"}, {"red", 0.1}}},
        {"the Paused badge", {"amber"}, {{"surface"}, {"amberTint"}}},
        {"Paused in the popover", {"amber"}, {{"cardBackground"}}},
        {"Transcription interrupted, in the live transcript", {"amber"}, {{"surface"}, {"amberTint"}}},
        {"the record-on-create row's texts while on", {"textPrimary"}, {{"cardBackground"}, {"redTint"}}},
        {"the record-on-create row's subtitle while on", {"textSecondary"}, {{"cardBackground"}, {"redTint"}}},
        {"the welcome banner's hint", {"textSecondary"}, {{"background"}, {"warningTint"}}},
        // Labels on filled buttons.
        {"white on primary buttons", {"white"}, {{"buttonFill"}}},
        {"Enhance with AI on the accent", {"textOnBrightFill"}, {{"accent"}}},
        {"(on-device) on the accent", {"textOnBrightFill", 0.85}, {{"accent"}}},
        {"Stop and Delete on red", {"textOnBrightFill"}, {{"red"}}},
        // Large titles.
        {"page titles", {"textPrimary"}, {{"background"}}, kLarge},
        // Thin texts: the light monospaced times and key hints.
        {"transcript timestamps in the live transcript", {"textPrimary"}, {{"surface"}}, kThin},
        {"transcript timestamps on the window", {"textPrimary"}, {{"background"}}, kThin},
        {"the start key hint of a prepared meeting", {"textPrimary"}, {{"background"}}, kThin},
        {"the stop key hint on the recording toolbar", {"textPrimary"}, {{"cardBackground"}}, kThin},
        {"the clock on the toolbar, the floating panel and the popover", {"textPrimary"}, {{"cardBackground"}}, kThin},
        {"the copy's location in the menu offer", {"textPrimary"}, {{"background"}}, kThin},
        // Controls: what shows the control and its state. (A button with a text label is known by
        // its label, so its fill need not stand out from the ground; disabled controls are exempt.)
        {"switch on: track against a section card", {"green"}, {{"surface"}}, kControl},
        {"switch on: track against the record-on-create row", {"green"}, {{"cardBackground"}, {"redTint"}}, kControl},
        {"switch on: knob against its track", {"textOnBrightFill"}, {{"green"}}, kControl},
        {"switch off: outline against a section card", {"textTertiary"}, {{"surface"}}, kControl},
        {"switch off: outline against the row", {"textTertiary"}, {{"cardBackground"}, {"redTint"}}, kControl},
        {"switch off: knob against a section card", {"textSecondary"}, {{"surface"}}, kControl},
        {"keyboard focus ring on the window", {"accent"}, {{"background"}}, kControl},
        {"keyboard focus ring in a section card", {"accent"}, {{"surface"}}, kControl},
        {"keyboard focus ring on a card", {"accent"}, {{"cardBackground"}}, kControl},
        {"progress bar against its track", {"accent"}, {{"surface"}}, kControl},
        {"the selected chip's outline", {"green"}, {{"cardBackground"}}, kControl},
        {"the recording dot on the toolbar", {"red"}, {{"cardBackground"}}, kControl},
        {"the note bar's send button", {"green"}, {{"cardBackground"}}, kControl},
        {"text fields' outline on the window", {"textTertiary"}, {{"background"}}, kControl},
        {"text fields' outline on a card", {"textTertiary"}, {{"cardBackground"}}, kControl},
        {"the level meter's bars on the toolbar", {"statusGreen"}, {{"cardBackground"}}, kControl},
    };
    return all;
}

// A member, or white: the one fixed colour, for labels on the primary buttons' fill.
QColor layerColour(const LirraAdaptiveColors& palette, const Layer& layer)
{
    QColor c = qstrcmp(layer.member, "white") == 0 ? QColor(Qt::white) : palette.named(QString::fromLatin1(layer.member));
    c.setAlphaF(float(c.alphaF() * layer.opacity));
    return c;
}

double contrastOf(const LirraAdaptiveColors& palette, const Pair& pair)
{
    QColor beneath = layerColour(palette, pair.beneath.front());
    beneath.setAlpha(255);
    for (std::size_t i = 1; i < pair.beneath.size(); ++i)
        beneath = contrast::over(layerColour(palette, pair.beneath[i]), beneath);
    const QColor drawn = contrast::over(layerColour(palette, pair.foreground), beneath);
    return contrast::ratio(drawn, beneath);
}

}  // namespace

TEST(Contrast, RatiosAreWcags)
{
    EXPECT_NEAR(contrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast::ratio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);  // the familiar AA grey
    // Half-transparent black over white is the mid grey 808080.
    EXPECT_EQ(contrast::over(QColor(0, 0, 0, 128), Qt::white).name(), QStringLiteral("#7f7f7f"));
    EXPECT_TRUE(contrast::isLargeText(24, 400));
    EXPECT_TRUE(contrast::isLargeText(19, 700));
    EXPECT_FALSE(contrast::isLargeText(19, 600));
    EXPECT_FALSE(contrast::isLargeText(16, 700));
    // Thin text needs more than its colour's ratio suggests; large text does not.
    const struct {
        double pixels;
        int weight;
        double required;
    } needs[] = {{12, 300, 7.0}, {14, 300, 7.0}, {12, 400, 4.5}, {14, 600, 4.5}, {24, 300, 3.0}, {40, 200, 3.0}};
    for (const auto& n : needs)
        EXPECT_EQ(contrast::required(n.pixels, n.weight), n.required) << n.pixels << " px, weight " << n.weight;
}

TEST(PaletteContrast, EveryPairTheViewsDrawIsReadableInBothSchemes)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const LirraAdaptiveColors palette(scheme);
        for (const Pair& pair : pairs()) {
            const double got = contrastOf(palette, pair);
            EXPECT_GE(got, pair.required) << (scheme == ColorScheme::dark ? "dark: " : "light: ") << pair.use;
        }
    }
}

TEST(PaletteContrast, TheFaultsFoundBeforeStayFixed)
{
    // The pairings that read at 1.1 to 3.6:1 with the first palette.
    const LirraAdaptiveColors dark(ColorScheme::dark), light(ColorScheme::light);
    EXPECT_GE(contrast::ratio(dark.textOnBrightFill(), dark.accent()), contrast::kText);
    EXPECT_GE(contrast::ratio(light.textOnBrightFill(), light.accent()), contrast::kText);
    EXPECT_GE(contrast::ratio(dark.textOnBrightFill(), dark.red()), contrast::kText);
    EXPECT_GE(contrast::ratio(light.textTertiary(), light.surface()), contrast::kText);
    EXPECT_GE(contrast::ratio(dark.textTertiary(), dark.cardBackground()), contrast::kText);
    // The muted text stays distinct from the secondary one, in the direction of the ground.
    EXPECT_GT(contrast::ratio(light.textSecondary(), light.background()), contrast::ratio(light.textTertiary(), light.background()));
    EXPECT_GT(contrast::ratio(dark.textSecondary(), dark.background()), contrast::ratio(dark.textTertiary(), dark.background()));
}
