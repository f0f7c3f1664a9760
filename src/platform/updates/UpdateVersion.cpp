/*
 * Parses dot-separated decimal versions into lists of numbers and compares them part by part,
 * padding the shorter list with zeros.
 */
#include "platform/updates/UpdateVersion.h"

#include <QList>

namespace updates {

namespace {

std::optional<QList<quint64>> parts(QStringView text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    QList<quint64> out;
    for (QStringView part : text.split(u'.')) {
        // With at most 9 digits per part each value stays below 10^9, so the accumulation cannot
        // overflow; "1..2", ".1", "1." and signs or spaces give nullopt.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        quint64 value = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        out.append(value);
    }
    return out;
}

} // namespace

std::optional<int> compareVersions(QStringView a, QStringView b)
{
    const auto pa = parts(a);
    const auto pb = parts(b);
    if (!pa || !pb)
        return std::nullopt;
    const qsizetype n = std::max(pa->size(), pb->size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint64 x = i < pa->size() ? pa->at(i) : 0;
        const quint64 y = i < pb->size() ? pb->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isVersion(QStringView text)
{
    return parts(text).has_value();
}

} // namespace updates
