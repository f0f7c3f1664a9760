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

std::optional<QUuid> parse(QStringView text)
{
    if (!isCanonical(text.utf16(), text.size()))
        return std::nullopt;
    return QUuid::fromString(text);
}

std::optional<QUuid> parse(QByteArrayView utf8)
{
    if (!isCanonical(utf8.data(), utf8.size()))
        return std::nullopt;
    return QUuid::fromString(QLatin1StringView(utf8.data(), utf8.size()));
}

}  // namespace Uuid
