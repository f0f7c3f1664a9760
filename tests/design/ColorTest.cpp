#include "design/Color.h"

#include <gtest/gtest.h>

namespace {
struct HexCase {
    const char16_t* text;
    int r, g, b, a;
};

void PrintTo(const HexCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.text).toStdString() << '"';
}

class ColorFromHex : public testing::TestWithParam<HexCase> {};

TEST_P(ColorFromHex, ParsesByTheTrimmedLength)
{
    const HexCase& c = GetParam();
    const QColor color = Color::fromHex(QStringView(c.text));
    EXPECT_EQ(color.red(), c.r);
    EXPECT_EQ(color.green(), c.g);
    EXPECT_EQ(color.blue(), c.b);
    EXPECT_EQ(color.alpha(), c.a);
}

INSTANTIATE_TEST_SUITE_P(Table, ColorFromHex,
    testing::Values(
        HexCase{u"#FFF", 255, 255, 255, 255},             // RGB, each digit times 17
        HexCase{u"#abc", 0xAA, 0xBB, 0xCC, 255},           // lower-case digits
        HexCase{u"1A1A1A", 26, 26, 26, 255},
        HexCase{u"  #4ADE80  ", 0x4A, 0xDE, 0x80, 255},    // blanks and number sign trimmed
        HexCase{u"\t##4ADE80;\n", 0x4A, 0xDE, 0x80, 255},  // any non-alphanumeric run, both ends
        HexCase{u"80FF0000", 255, 0, 0, 128},              // alpha first
        HexCase{u"12345", 0, 0, 0, 255},                   // 5 characters
        HexCase{u"1234567", 0, 0, 0, 255},                 // 7 characters
        HexCase{u"", 0, 0, 0, 255},
        HexCase{u"###", 0, 0, 0, 255},                     // trims to nothing
        HexCase{u"GGGGGG", 0, 0, 0, 255},                  // six characters, nothing read
        HexCase{u"GGGGGGGG", 0, 0, 0, 0},                  // eight characters, number 0: transparent
        HexCase{u"12GG56", 0, 0, 0x12, 255},               // reading stops at the first non-digit
        HexCase{u"F F", 0, 0, 255, 255},                   // inner blank kept: 3 characters, reads 0xF
        HexCase{u"0xFFFFFF", 255, 255, 255, 0},            // the prefix counts: 8 characters, AARRGGBB
        HexCase{u"0X1A2", 0, 0, 0, 255},                   // 5 characters with the prefix
        HexCase{u"0x1", 0, 0, 17, 255},                    // 3 characters: reads 1
        HexCase{u"FFFFFFFFFFFF", 0, 0, 0, 255},            // 12 characters
        HexCase{u"\u00e9AB", 0, 0, 0, 255},                // a letter is not trimmed; nothing read
        HexCase{u"e\u0301AB", 0, 0, 0xEE, 255}),  // e + combining accent is one character: 3, reads 0xE
    [](const testing::TestParamInfo<HexCase>& info) { return "case" + std::to_string(info.index); });

TEST(ColorFromHex, OpacityIsTheAlphaOver255)
{
    EXPECT_NEAR(Color::fromHex(u"80FF0000").alphaF(), 128.0 / 255.0, 1e-6);
}
}  // namespace
