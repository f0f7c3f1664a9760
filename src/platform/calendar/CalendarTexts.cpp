#include "CalendarTexts.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace CalendarTexts {

namespace {

constexpr QChar kEllipsis(0x2026);
// Decoded beyond the limit, so that the cut can tell whether a combining mark follows it.
constexpr qsizetype kLookahead = 32;
// Bytes read at most beyond four per character: a text that is mostly control characters is
// not read to its end either.
constexpr qsizetype kMaxSkippedBytes = 64 * 1024;
// Characters of a long identifier kept before its digest.
constexpr qsizetype kIdentifierPrefix = 190;

bool isKept(QChar c)
{
    return c == u'\t' || c == u'\n' || c.category() != QChar::Other_Control;
}

// `text` (already cleaned) shortened to `maxCharacters` at a grapheme boundary with "…" at the
// end; `more` says that the source went on beyond `text`.
QString cut(QString text, qsizetype maxCharacters, bool more)
{
    if (maxCharacters <= 0)
        return {};
    if (text.size() <= maxCharacters && !more)
        return text;
    if (text.size() < maxCharacters) {
        text.append(kEllipsis);
        return text;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(maxCharacters - 1);
    qsizetype end = graphemes.isAtBoundary() ? maxCharacters - 1 : graphemes.toPreviousBoundary();
    end = std::max<qsizetype>(0, end);
    text.truncate(end);
    text.append(kEllipsis);
    return text;
}

}  // namespace

QString withoutControlCharacters(const QString& text)
{
    if (std::all_of(text.begin(), text.end(), isKept))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isKept(c))
            out += c;
    }
    return out;
}

QString capped(QByteArrayView utf8, qsizetype maxCharacters)
{
    if (maxCharacters <= 0)
        return {};
    const qsizetype wanted = maxCharacters + kLookahead;
    const qsizetype readLimit = 4 * wanted + kMaxSkippedBytes;
    const qsizetype step = std::max<qsizetype>(256, 2 * wanted);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString out;
    qsizetype read = 0;
    while (read < utf8.size() && out.size() < wanted && read < readLimit) {
        const qsizetype n = std::min(step, utf8.size() - read);
        // The decoder keeps a character split between two pieces for the next one.
        const QString piece = decoder.decode(utf8.sliced(read, n));
        read += n;
        out += withoutControlCharacters(piece);
    }
    return cut(std::move(out), maxCharacters, read < utf8.size());
}

QString capped(const QString& text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return withoutControlCharacters(text);
    // Clean only what the result can hold (and the look-ahead of the cut).
    qsizetype taken = 0;
    QString out;
    const qsizetype wanted = maxCharacters + kLookahead;
    while (taken < text.size() && out.size() < wanted) {
        const qsizetype n = std::min<qsizetype>(wanted - out.size(), text.size() - taken);
        out += withoutControlCharacters(text.sliced(taken, n));
        taken += n;
    }
    return cut(std::move(out), maxCharacters, taken < text.size());
}

QString cappedIdentifier(QByteArrayView utf8)
{
    // Four bytes at most per character: a text of more bytes cannot fit.
    if (utf8.size() <= 4 * kMaxIdentifierCharacters) {
        const QString whole = withoutControlCharacters(QString::fromUtf8(utf8));
        if (whole.size() <= kMaxIdentifierCharacters)
            return whole;
    }
    const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(32);
    QString beginning = capped(utf8, kIdentifierPrefix + 1);
    if (beginning.endsWith(kEllipsis))
        beginning.chop(1);
    return beginning + u'#' + QString::fromLatin1(digest);
}

QString cappedIdentifier(const QString& identifier)
{
    if (identifier.size() <= kMaxIdentifierCharacters)
        return withoutControlCharacters(identifier);
    return cappedIdentifier(QByteArrayView(identifier.toUtf8()));
}

CalendarEvent shownForm(CalendarEvent event)
{
    auto keep = [](std::optional<QString>& text, qsizetype maxCharacters) {
        if (!text)
            return;
        text = capped(*text, maxCharacters);
        if (text->isEmpty())
            text.reset();
    };
    if (event.identifier)
        event.identifier = cappedIdentifier(*event.identifier);
    keep(event.title, kMaxTitleCharacters);
    keep(event.organizerURL, kMaxAddressCharacters);
    keep(event.calendarName, kMaxNameCharacters);
    if (event.calendarIdentifier)
        event.calendarIdentifier = cappedIdentifier(*event.calendarIdentifier);
    if (event.attendees.size() > kMaxAttendees)
        event.attendees.resize(kMaxAttendees);
    for (CalendarAttendee& attendee : event.attendees) {
        keep(attendee.name, kMaxNameCharacters);
        attendee.url = capped(attendee.url, kMaxAddressCharacters);
    }
    return event;
}

}  // namespace CalendarTexts
