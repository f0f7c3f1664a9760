#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures over a whole downloaded file, checked against the app's public key.
namespace updates {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;

// True only when `signature` is a valid Ed25519 signature of the file's whole content by the
// holder of `publicKey`. Any read error, size mismatch or malformed key gives false.
bool verifyFileSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey);
// The same over bytes in memory.
bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

} // namespace updates
