/*
 * Parses an RSS update feed into items and chooses the update to offer. parseAppcast refuses
 * oversized input and any document type, and requires an rss root. It reads the title and items of
 * the first channel only, counting the items that readItem drops for bad content. An XML error
 * anywhere, even after the root, fails the whole feed. selectUpdate then picks the newest item
 * that fits the running copy, and UrlPolicy decides which addresses may be fetched.
 */
#include "platform/updates/Appcast.h"

#include "platform/updates/UpdateSignature.h"
#include "platform/updates/UpdateVersion.h"

#include <QHostAddress>
#include <QXmlStreamReader>

namespace updates {

namespace {

constexpr qsizetype kMaxTextLength = 64 * 1024;

// Matches by namespace URI, so any prefix the feed binds to it works.
bool isOurs(const QXmlStreamReader& xml)
{
    return xml.namespaceUri() == QLatin1String(kFeedNamespace);
}

// A processor name as `uname -m` gives it: a short word of letters, digits and '_'.
bool isMachineName(const QString& text)
{
    // At most 32 characters, each an ASCII letter, digit or '_': "x86_64" passes, "arm-v7" fails
    // on the dash, and an empty arch fails outright.
    if (text.isEmpty() || text.size() > 32)
        return false;
    for (QChar c : text) {
        if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_')))
            return false;
    }
    return true;
}

QString plain(const QString& text)
{
    // Cuts first, then drops carriage returns and trims, so the result can be shorter than the
    // cap.
    QString out = text.left(kMaxTextLength);
    out.remove(u'\r');
    return out.trimmed();
}

// Reads the item at the reader (positioned on <item>); nullopt when it is unusable.
std::optional<AppcastItem> readItem(QXmlStreamReader& xml)
{
    AppcastItem item;
    bool hasEnclosure = false;
    bool enclosureOk = false;
    // Consumes every child up to the item's end tag, so the caller resumes after it; unknown
    // elements are skipped whole.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (isOurs(xml)) {
            if (name == QLatin1String("version"))
                item.version = xml.readElementText().trimmed();
            else if (name == QLatin1String("shortVersionString"))
                item.shortVersionString = plain(xml.readElementText());
            else if (name == QLatin1String("minimumSystemVersion"))
                item.minimumSystemVersion = xml.readElementText().trimmed();
            else if (name == QLatin1String("criticalUpdate")) {
                item.criticalUpdate = true;
                xml.skipCurrentElement();
            } else if (name == QLatin1String("releaseNotesLink")) {
                const QUrl link(xml.readElementText().trimmed());
                // A link that is invalid or not https is dropped, but the item stays usable.
                if (link.isValid() && link.scheme() == QLatin1String("https"))
                    item.releaseNotesLink = link;
            } else {
                xml.skipCurrentElement();
            }
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("title")) {
            item.title = plain(xml.readElementText());
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("description")) {
            item.releaseNotes = plain(xml.readElementText());
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("pubDate")) {
            item.publicationDate = QDateTime::fromString(xml.readElementText().trimmed(), Qt::RFC2822Date);
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("enclosure")) {
            const auto attrs = xml.attributes();
            Enclosure e;
            e.url = QUrl(attrs.value(QLatin1String("url")).toString(), QUrl::StrictMode);
            bool lengthOk = false;
            e.length = attrs.value(QLatin1String("length")).toLongLong(&lengthOk);
            e.type = attrs.value(QLatin1String("type")).toString();
            // With AbortOnBase64DecodingErrors, malformed Base64 decodes to nothing, so the size
            // check below fails.
            e.signature = QByteArray::fromBase64(
                attrs.value(QLatin1String(kFeedNamespace), QLatin1String("buildSignature")).toLatin1(),
                QByteArray::AbortOnBase64DecodingErrors);
            e.os = attrs.value(QLatin1String(kFeedNamespace), QLatin1String("os")).toString();
            e.arch = attrs.value(QLatin1String(kFeedNamespace), QLatin1String("arch")).toString();
            e.kind = attrs.value(QLatin1String(kFeedNamespace), QLatin1String("kind")).toString();
            // One enclosure per item; a second makes the item ambiguous. Without the kind and the
            // processor it is signed for, a build cannot show that it fits this copy.
            const bool knownKind = e.kind == QLatin1String(kKindFolder) || e.kind == QLatin1String(kKindAppImage);
            // A second enclosure finds hasEnclosure set, turns enclosureOk false and overwrites
            // item.enclosure, so the item is dropped. The os attribute is not required here;
            // selectUpdate treats an empty one as any system.
            enclosureOk = !hasEnclosure && e.url.isValid() && !e.url.isRelative() && lengthOk && e.length > 0
                && e.signature.size() == kSignatureBytes && knownKind && isMachineName(e.arch);
            hasEnclosure = true;
            item.enclosure = e;
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // An item cut short by an XML error is not counted as skipped; parseAppcast reports the error
    // instead.
    if (xml.hasError())
        return std::nullopt;
    if (!isVersion(item.version) || !enclosureOk)
        return std::nullopt;
    return item;
}

} // namespace

ParseResult parseAppcast(const QByteArray& data)
{
    if (data.size() > kMaxFeedBytes)
        return QStringLiteral("The update feed is too large.");
    QXmlStreamReader xml(data);
    Appcast feed;
    bool sawChannel = false;
    // No document type: a feed has no use for one, and it is where entity tricks live.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() == QXmlStreamReader::DTD)
            return QStringLiteral("The update feed declares a document type, which is not allowed.");
    }
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("rss"))
        return xml.hasError() ? QStringLiteral("The update feed is not valid XML: %1").arg(xml.errorString())
                              : QStringLiteral("The update feed is not an RSS feed.");
    while (xml.readNextStartElement()) {
        // Only the first channel is read; later channels and other children of the root are
        // skipped whole.
        if (xml.name() != QLatin1String("channel") || sawChannel) {
            xml.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (xml.readNextStartElement()) {
            if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("title")) {
                feed.title = plain(xml.readElementText());
            } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("item")) {
                if (auto item = readItem(xml))
                    feed.items.append(*item);
                else if (!xml.hasError())
                    ++feed.skippedItems;
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // Whatever follows the root element must still be well formed.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        return QStringLiteral("The update feed is not valid XML: %1").arg(xml.errorString());
    // A channel with no usable items is still a valid feed; only a missing channel is an error.
    if (!sawChannel)
        return QStringLiteral("The update feed has no channel.");
    return feed;
}

bool UrlPolicy::accepts(const QUrl& url) const
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (allowLoopbackHttp && url.scheme() == QLatin1String("http")) {
        const QHostAddress address(url.host());
        return !address.isNull() && address.isLoopback();
    }
    return false;
}

std::optional<AppcastItem> selectUpdate(const QList<AppcastItem>& items, const SelectionCriteria& criteria)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items) {
        const Enclosure& e = item.enclosure;
        if (!e.os.isEmpty() && e.os != criteria.os)
            continue;
        // A build for another processor or another kind of copy is never offered, and never
        // downloaded; the signature checked after the download binds both.
        if (e.arch != criteria.arch || (!criteria.kind.isEmpty() && e.kind != criteria.kind))
            continue;
        const auto newer = compareVersions(item.version, criteria.currentVersion);
        // Versions that cannot be compared, or are not strictly newer than the running one, are
        // never offered.
        if (!newer || *newer <= 0)
            continue;
        // A skipped version is hidden from automatic checks only; a check the user starts still
        // offers it.
        if (!criteria.userInitiated && !criteria.skippedVersion.isEmpty()
            && compareVersions(item.version, criteria.skippedVersion) == 0)
            continue;
        if (!item.minimumSystemVersion.isEmpty()) {
            const auto fits = compareVersions(criteria.systemVersion, item.minimumSystemVersion);
            // A system version below the minimum, or one that cannot be compared with it, excludes
            // the item.
            if (!fits || *fits < 0)
                continue;
        }
        // Only a strictly newer version replaces the current best, so among equal versions the
        // earliest item in the feed wins.
        if (!best || compareVersions(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace updates
