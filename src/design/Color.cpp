#include "Color.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <cstdint>

namespace {

bool isAlphanumeric(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// Length in user-perceived characters (an accented letter built from two code points is one).
int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Leading hex digits as an unsigned 64-bit number; stops at the first non-digit, saturates
// on overflow (only texts far longer than any layout can overflow, and those give black).
std::uint64_t scanHex(QStringView s)
{
    qsizetype i = 0;
    if (s.size() >= 3 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X') && hexValue(s[2]) >= 0)
        i = 2;
    std::uint64_t n = 0;
    for (; i < s.size(); ++i) {
        const int d = hexValue(s[i]);
        if (d < 0)
            break;
        if (n > (UINT64_MAX >> 4))
            return UINT64_MAX;
        n = (n << 4) | std::uint64_t(d);
    }
    return n;
}

}  // namespace

QColor Color::fromHex(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !isAlphanumeric(text[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(text[end - 1]))
        --end;
    const QStringView trimmed = text.mid(begin, end - begin);
    const std::uint64_t n = scanHex(trimmed);

    std::uint64_t a = 255, r = 0, g = 0, b = 0;
    switch (characterCount(trimmed.toString())) {
    case 8:
        a = n >> 24;
        r = (n >> 16) & 0xFF;
        g = (n >> 8) & 0xFF;
        b = n & 0xFF;
        break;
    case 6:
        r = n >> 16;
        g = (n >> 8) & 0xFF;
        b = n & 0xFF;
        break;
    case 3:
        r = (n >> 8) * 17;
        g = ((n >> 4) & 0xF) * 17;
        b = (n & 0xF) * 17;
        break;
    default:
        break;
    }
    // The digits read never exceed the layout's width, so each part fits in 0...255; the
    // clamp only guards the conversion.
    auto part = [](std::uint64_t v) { return int(std::min<std::uint64_t>(v, 255)); };
    return QColor::fromRgb(part(r), part(g), part(b), part(a));
}
