/*
 * Creates identifiers and converts them to and from upper-case canonical text. Parsing checks the
 * length and the four dashes first. It then maps each of the sixteen hex digit pairs through a
 * 256-entry nibble table into RFC 4122 byte order. The same template serves UTF-16 and UTF-8
 * input.
 */
#include "Uuid.h"

#include <array>
#include <type_traits>

namespace Uuid {

QUuid create() { return QUuid::createUuid(); }

// WithoutBraces plus toUpper gives exactly the form parse accepts, so text from toText parses back
// to the same id.
QString toText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

namespace {

// Nibble values of the hexadecimal digits, 0xFF for every other code unit below 256.
constexpr std::array<unsigned char, 256> kHex = [] {
    std::array<unsigned char, 256> t{};
    t.fill(0xFF);
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] = static_cast<unsigned char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] = static_cast<unsigned char>(c - 'A' + 10);
    return t;
}();

// Parses the canonical 8-4-4-4-12 form in one pass (the meeting list parses hundreds of
// thousands of these).
template <typename Char>
std::optional<QUuid> parseCanonical(const Char* s, qsizetype n)
{
    if (n != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return std::nullopt;
    // Start offsets skip the dashes at 8, 13, 18 and 23. For example, byte 4 starts at 9, not 8.
    static constexpr int kStarts[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    char bytes[16];
    for (int b = 0; b < 16; ++b) {
        const auto hi = static_cast<std::make_unsigned_t<Char>>(s[kStarts[b]]);
        const auto lo = static_cast<std::make_unsigned_t<Char>>(s[kStarts[b] + 1]);
        // UTF-16 units above 0xFF would index past the table, so they are rejected before any
        // lookup.
        if (hi > 0xFF || lo > 0xFF)
            return std::nullopt;
        const unsigned char h = kHex[hi], l = kHex[lo];
        if ((h | l) == 0xFF || h > 15 || l > 15)
            return std::nullopt;
        bytes[b] = static_cast<char>((h << 4) | l);
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

}  // namespace

std::optional<QUuid> parse(QStringView text) { return parseCanonical(text.utf16(), text.size()); }

std::optional<QUuid> parse(QByteArrayView utf8) { return parseCanonical(utf8.data(), utf8.size()); }

}  // namespace Uuid
