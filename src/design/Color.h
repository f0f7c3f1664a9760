#pragma once

#include <QColor>
#include <QStringView>

// Colours given as hexadecimal text, as the palette writes them.
class Color {
public:
    // Never fails: trims non-alphanumeric characters from both ends, reads the leading hex
    // digits (optional 0x), then picks RGB / RRGGBB / AARRGGBB by the trimmed text's length;
    // any other length is opaque black and unreadable digits count as 0.
    static QColor fromHex(QStringView text);
};
