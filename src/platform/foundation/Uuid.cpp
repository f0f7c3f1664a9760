#include "Uuid.h"

namespace Uuid {

QUuid create() { return QUuid::createUuid(); }

QString toText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

namespace {
template <typename Char>
bool isCanonical(const Char* s, qsizetype n)
{
    if (n != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const auto c = static_cast<char16_t>(s[i]);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}
}  // namespace

template <typename Char>
QUuid fromCanonical(const Char* s)
{
    // Only called after isCanonical: every character at a hex position is a hex digit.
    const auto hex = [](char16_t c) -> unsigned { return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10; };
    unsigned char bytes[16];
    int b = 0;
    for (int i = 0; i < 36 && b < 16;) {
        if (static_cast<char16_t>(s[i]) == u'-') {
            ++i;
            continue;
        }
        bytes[b++] = static_cast<unsigned char>((hex(static_cast<char16_t>(s[i])) << 4) | hex(static_cast<char16_t>(s[i + 1])));
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
}

std::optional<QUuid> parse(QStringView text)
{
    if (!isCanonical(text.utf16(), text.size()))
        return std::nullopt;
    return fromCanonical(text.utf16());
}

std::optional<QUuid> parse(QByteArrayView utf8)
{
    if (!isCanonical(utf8.data(), utf8.size()))
        return std::nullopt;
    return fromCanonical(utf8.data());
}

}  // namespace Uuid
