/*
 * Builds and checks the signed release statement. A file is hashed with SHA-512 in 1 MiB pieces by
 * hashPieces, fed either by QFile reads or by pread at explicit offsets. The digest and byte count
 * then join the claim's version, kind and arch in the text that releaseStatement writes.
 * verifyStatement refuses malformed claims and digests before libsodium checks the detached
 * Ed25519 signature over that text. verifyRelease chains hashing and checking, and every path into
 * libsodium first passes through ready().
 */
#include "platform/updates/UpdateSignature.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <sodium.h>
#include <unistd.h>

namespace updates {

namespace {

bool ready()
{
    // A function-local static, so sodium_init runs once on first use even with concurrent callers;
    // a failure is remembered and makes every later hash or verification return false.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// A claim whose parts each fit on their line.
bool wellFormed(const ReleaseClaim& claim)
{
    // A '\n' or '\r' inside a part would move the statement's line breaks, so such claims and
    // empty parts are refused before any text is built.
    for (const QString* part : {&claim.version, &claim.kind, &claim.arch}) {
        if (part->isEmpty() || part->contains(u'\n') || part->contains(u'\r'))
            return false;
    }
    return true;
}

// Hashes what `read` gives (bytes, 0 at the end, -1 on an error).
template<typename Read>
bool hashPieces(Read read, QByteArray* sha512, qint64* length)
{
    if (!ready())
        return false;
    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    // One block is reused for every read; Qt::Uninitialized skips zero-filling because only the n
    // bytes a read reports are hashed.
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // The running total is passed as the offset, so a positional reader continues where the
        // last piece ended and short reads simply loop again.
        const qint64 n = read(block.data(), block.size(), total);
        if (n < 0)
            return false;
        // Zero ends the input; an empty file yields the SHA-512 of no bytes and length 0.
        if (n == 0)
            break;
        crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                                  static_cast<unsigned long long>(n));
        total += n;
    }
    // The output pointers are written only on success; on an early false they keep what they held.
    sha512->resize(kSha512Bytes);
    crypto_hash_sha512_final(&state, reinterpret_cast<unsigned char*>(sha512->data()));
    *length = total;
    return true;
}

} // namespace

QByteArray releaseStatement(const ReleaseClaim& claim, qint64 length, const QByteArray& sha512)
{
    // Nothing is escaped here, so only wellFormed keeps each part on its own line; toHex gives
    // lower-case digits, 64 bytes becoming 128.
    return QByteArrayLiteral("lirra-notes update\nversion ") + claim.version.toUtf8() + QByteArrayLiteral("\nkind ")
        + claim.kind.toUtf8() + QByteArrayLiteral("\narch ") + claim.arch.toUtf8() + QByteArrayLiteral("\nlength ")
        + QByteArray::number(length) + QByteArrayLiteral("\nsha512 ") + sha512.toHex() + '\n';
}

bool hashFile(const QString& path, QByteArray* sha512, qint64* length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The offset argument is ignored: QFile reads sequentially from position 0 after open, and the
    // file closes when it leaves scope.
    return hashPieces([&](char* data, qint64 size, qint64) { return file.read(data, size); }, sha512, length);
}

bool hashDescriptor(int fd, QByteArray* sha512, qint64* length)
{
    return hashPieces(
        [fd](char* data, qint64 size, qint64 offset) -> qint64 {
            for (;;) {
                // pread leaves the descriptor's own offset untouched; EINTR retries the same
                // offset, and any other negative result makes hashing fail.
                const ssize_t n = ::pread(fd, data, std::size_t(size), off_t(offset));
                if (n >= 0 || errno != EINTR)
                    return n;
            }
        },
        sha512, length);
}

bool verifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    // Wrong-sized keys or signatures are refused here, since libsodium reads fixed lengths through
    // these pointers.
    if (!ready() || signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

bool verifyStatement(const ReleaseClaim& claim, qint64 length, const QByteArray& sha512, const QByteArray& signature,
                     const QByteArray& publicKey)
{
    // A negative length or a digest not 64 bytes long cannot come from hashing, so both fail
    // before any signature work.
    if (!wellFormed(claim) || length < 0 || sha512.size() != kSha512Bytes)
        return false;
    return verifySignature(releaseStatement(claim, length, sha512), signature, publicKey);
}

bool verifyRelease(const QString& path, const ReleaseClaim& claim, const QByteArray& signature, const QByteArray& publicKey)
{
    QByteArray sha512;
    qint64 length = 0;
    // Short-circuits: a file that cannot be opened or read gives false without verifying.
    return hashFile(path, &sha512, &length) && verifyStatement(claim, length, sha512, signature, publicKey);
}

QString buildMachine()
{
    // Qt names two processors otherwise than the kernel does.
    const QString qt = QSysInfo::buildCpuArchitecture();
    // For example, a build Qt reports as "arm64" returns "aarch64"; other names pass through
    // unchanged.
    if (qt == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (qt == QLatin1String("i386"))
        return QStringLiteral("i686");
    return qt;
}

} // namespace updates
