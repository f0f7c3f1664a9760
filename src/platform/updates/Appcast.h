#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// The update feed: RSS 2.0 with one channel whose items each describe a build, with the
// app's own elements in the namespace below. An item is usable only with a version and one
// enclosure that names the kind of copy and the processor it is built for and carries the
// build signature over them (UpdateSignature.h).
namespace updates {

inline constexpr const char* kFeedNamespace = "https://taldrix.com/xml-namespaces/lirra-update";
// Feeds larger than this are refused before they are parsed.
inline constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;

struct Enclosure {
    QUrl url;
    qint64 length = 0;
    QString type;
    // lirra:buildSignature: the release key's Ed25519 signature of the build's version, kind,
    // processor, length and SHA-512 together (UpdateSignature.h), 64 bytes. The feed may also
    // carry the older releaseSignature (version, length and SHA-512) and edSignature (the file
    // alone) for older copies; neither binds the processor, and neither is used here.
    QByteArray signature;
    QString kind;            // lirra:kind, kKindFolder or kKindAppImage
    QString arch;            // lirra:arch, as `uname -m` names the processor
    QString os;              // empty: any
};

struct AppcastItem {
    QString title;
    QString version;             // the build, compared
    QString shortVersionString;  // shown; the version when absent
    QDateTime publicationDate;
    QString releaseNotes;        // plain text
    QUrl releaseNotesLink;       // https only, else empty
    QString minimumSystemVersion;
    bool criticalUpdate = false;
    Enclosure enclosure;

    QString displayVersion() const { return shortVersionString.isEmpty() ? version : shortVersionString; }
};

struct Appcast {
    QString title;
    QList<AppcastItem> items;  // the usable ones, in feed order
    int skippedItems = 0;      // items left out as unusable
};

// A parse error names what is wrong (shown to a user who asked for the check).
using ParseResult = std::variant<Appcast, QString>;
ParseResult parseAppcast(const QByteArray& xml);

// Which URLs the updater may fetch: https, and plain http to a literal loopback address only
// where a test built the updater so.
struct UrlPolicy {
    bool allowLoopbackHttp = false;
    bool accepts(const QUrl& url) const;
};

struct SelectionCriteria {
    QString currentVersion;
    QString os = QStringLiteral("linux");
    QString arch;           // e.g. "x86_64": an item for another processor is never chosen
    QString kind;           // the kind this copy installs; empty for a copy that only tells
    QString systemVersion;  // compared with an item's minimum, when both are versions
    QString skippedVersion; // left out of background checks
    bool userInitiated = false;
};

// The newest item strictly newer than the running build that fits this machine.
std::optional<AppcastItem> selectUpdate(const QList<AppcastItem>& items, const SelectionCriteria& criteria);

} // namespace updates
