#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures by the release key. A build is signed together with what it is: the key
// signs a short statement naming the version, the kind of copy it updates, the processor it
// runs on, the file's length and its SHA-512, so a signed file cannot be offered as any other
// version, for another kind of copy or for another processor than the one it was signed for.
namespace updates {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;
inline constexpr int kSha512Bytes = 64;

// The kinds of copy an update is built for.
inline constexpr const char* kKindFolder = "folder";      // the folder archive (.tar.gz)
inline constexpr const char* kKindAppImage = "appimage";  // a single AppImage file

// What a signed build says it is.
struct ReleaseClaim {
    QString version;  // as in the feed's <lirra:version>
    QString kind;     // kKindFolder or kKindAppImage
    QString arch;     // the processor, as `uname -m` names it ("x86_64", "aarch64")
};

// The signed statement for one build, exactly these six lines, each ending in "\n":
//   lirra-notes update
//   version <version>
//   kind <kind>
//   arch <arch>
//   length <the file's size in bytes, decimal>
//   sha512 <the file's SHA-512, 128 lower-case hexadecimal digits>
QByteArray releaseStatement(const ReleaseClaim& claim, qint64 length, const QByteArray& sha512);

// The SHA-512 and size of a file, read in pieces; false on a read error.
bool hashFile(const QString& path, QByteArray* sha512, qint64* length);
// The same for an open file, read from its start without moving its offset.
bool hashDescriptor(int fd, QByteArray* sha512, qint64* length);

// True only when `signature` is the release key's signature of the statement that names
// `claim` with this length and SHA-512. A malformed key, signature or claim gives false.
bool verifyStatement(const ReleaseClaim& claim, qint64 length, const QByteArray& sha512, const QByteArray& signature,
                     const QByteArray& publicKey);
// verifyStatement() for the present content of the file at `path`.
bool verifyRelease(const QString& path, const ReleaseClaim& claim, const QByteArray& signature, const QByteArray& publicKey);

// True only when `signature` is a valid Ed25519 signature of `data` by `publicKey`.
bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

// The processor this build runs on, as `uname -m` names it (and as the release archives are
// named): "x86_64", "aarch64", ...
QString buildMachine();

} // namespace updates
