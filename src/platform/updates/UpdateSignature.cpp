#include "platform/updates/UpdateSignature.h"

#include <QFile>

#include <sodium.h>

namespace updates {

namespace {

bool ready()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

QByteArray releaseStatement(const QString& version, qint64 length, const QByteArray& sha512)
{
    return QByteArrayLiteral("lirra-notes update\nversion ") + version.toUtf8() + QByteArrayLiteral("\nlength ")
        + QByteArray::number(length) + QByteArrayLiteral("\nsha512 ") + sha512.toHex() + '\n';
}

bool hashFile(const QString& path, QByteArray* sha512, qint64* length)
{
    if (!ready())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                                  static_cast<unsigned long long>(n));
        total += n;
    }
    sha512->resize(kSha512Bytes);
    crypto_hash_sha512_final(&state, reinterpret_cast<unsigned char*>(sha512->data()));
    *length = total;
    return true;
}

bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (!ready() || signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

bool verifyRelease(const QString& path, const QString& version, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes || version.isEmpty())
        return false;
    QByteArray sha512;
    qint64 length = 0;
    if (!hashFile(path, &sha512, &length))
        return false;
    return verifySignature(releaseStatement(version, length, sha512), signature, publicKey);
}

} // namespace updates
