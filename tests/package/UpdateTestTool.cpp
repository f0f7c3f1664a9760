// The package test's signing tool:
//   lirra_update_test_tool keygen <dir>
//       a new Ed25519 key: <dir>/secret-key (base64) and <dir>/TestUpdateKey.h (its public half)
//   lirra_update_test_tool sign <secret-key file> <version> <kind> <arch> <file>
//       prints the build signature (base64) of <file> as <version> for that kind of copy
//       ("folder" or "appimage") and processor ("x86_64", "aarch64", ...)
#include "platform/updates/UpdateSignature.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <sodium.h>

namespace {

// Writes a fresh libsodium Ed25519 key pair. The secret half is saved as base64 for later sign
// calls, and the public half goes into a header that defines kTestUpdatePublicKey. Returns 0 only
// if both files opened and neither write left an error.
int keygen(const QString& dir)
{
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, 0);
    // Both buffers are sized beforehand to the library's exact key lengths, which
    // crypto_sign_keypair fills.
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    QDir().mkpath(dir);
    QFile secret(dir + QStringLiteral("/secret-key"));
    QFile header(dir + QStringLiteral("/TestUpdateKey.h"));
    if (!secret.open(QIODevice::WriteOnly | QIODevice::Truncate) || !header.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // The secret file is limited to its owner before any key bytes are written into it.
    secret.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    secret.write(secretKey.toBase64() + '\n');
    header.write("#pragma once\n// Written by lirra_update_test_tool keygen: the package test's key, never the release key.\n"
                 "inline constexpr const char* kTestUpdatePublicKey = \"" + publicKey.toBase64() + "\";\n");
    // Write failures are checked once at the end, through each file's error state, rather than
    // after every write.
    return secret.error() == QFile::NoError && header.error() == QFile::NoError ? 0 : 1;
}

// Signs the statement built from the claim, the file's length and its SHA-512, not the file bytes
// themselves, so a verifier must rebuild the same statement. Prints the detached signature as
// base64. Returns 1 if the key file can't be read, decodes to the wrong size, or the file can't be
// hashed.
int sign(const QString& secretFile, const updates::ReleaseClaim& claim, const QString& file)
{
    QFile secret(secretFile);
    if (!secret.open(QIODevice::ReadOnly))
        return 1;
    // trimmed() drops the newline that keygen appends before the base64 is decoded.
    const QByteArray secretKey = QByteArray::fromBase64(secret.readAll().trimmed());
    QByteArray sha512;
    qint64 length = 0;
    // A decoded key of any other length, such as one from a truncated file, is rejected before
    // libsodium reads it.
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES || !updates::hashFile(file, &sha512, &length))
        return 1;
    const QByteArray statement = updates::releaseStatement(claim, length, sha512);
    QByteArray signature(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(statement.constData()), statement.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    std::printf("%s\n", signature.toBase64().constData());
    return 0;
}

} // namespace

// sodium_init must succeed before any key or signature call. Exit codes are 0 on success, 1 when a
// command fails, and 2 for an unknown command or a wrong argument count.
int main(int argc, char** argv)
{
    if (sodium_init() < 0)
        return 1;
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == QLatin1String("keygen") && argc == 3)
        return keygen(QFile::decodeName(argv[2]));
    if (command == QLatin1String("sign") && argc == 7)
        return sign(QFile::decodeName(argv[2]),
                    {QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5])},
                    QFile::decodeName(argv[6]));
    std::fprintf(stderr, "usage: %s keygen <dir> | sign <secret-key file> <version> <kind> <arch> <file>\n", argv[0]);
    return 2;
}
