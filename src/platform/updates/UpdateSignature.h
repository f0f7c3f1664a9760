#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures by the release key. A build is signed together with its version: the key
// signs a short statement naming the version, the file's length and its SHA-512, so a signed
// file cannot be offered under any other version than the one it was signed as.
namespace updates {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;
inline constexpr int kSha512Bytes = 64;

// The signed statement for one build, exactly these four lines, each ending in "\n":
//   lirra-notes update
//   version <version as in the feed's <lirra:version>>
//   length <the file's size in bytes, decimal>
//   sha512 <the file's SHA-512, 128 lower-case hexadecimal digits>
QByteArray releaseStatement(const QString& version, qint64 length, const QByteArray& sha512);

// The SHA-512 and size of a file, read in pieces; false on a read error.
bool hashFile(const QString& path, QByteArray* sha512, qint64* length);

// True only when `signature` is the release key's signature of the statement that names
// `version` and the file's present length and content. Any read error, size mismatch or
// malformed key gives false.
bool verifyRelease(const QString& path, const QString& version, const QByteArray& signature, const QByteArray& publicKey);

// True only when `signature` is a valid Ed25519 signature of `data` by `publicKey`.
bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

} // namespace updates
