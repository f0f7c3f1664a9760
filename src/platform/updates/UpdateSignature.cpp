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

bool verifyBytes(const unsigned char* data, qint64 size, const QByteArray& signature, const QByteArray& publicKey)
{
    if (!ready() || signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), data,
                                       static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

} // namespace

bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    return verifyBytes(reinterpret_cast<const unsigned char*>(data.constData()), data.size(), signature, publicKey);
}

bool verifyFileSignature(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size == 0)
        return verifyBytes(reinterpret_cast<const unsigned char*>(""), 0, signature, publicKey);
    // Mapped, not read: an update may be a few hundred megabytes.
    uchar* data = file.map(0, size);
    if (!data)
        return false;
    const bool ok = verifyBytes(data, size, signature, publicKey);
    file.unmap(data);
    return ok;
}

} // namespace updates
