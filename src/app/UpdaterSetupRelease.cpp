#include "app/UpdaterService.h"
#include "app/UpdaterSetup.h"

namespace {
// The public half of the key that signs every published update (Ed25519); the secret half
// never leaves the release machine.
constexpr const char* kReleasePublicKey = "4naqL+MKMlL9SrzSm/weeKDilPIKH2k94FcdTwD01Hg=";
} // namespace

UpdaterConfiguration appUpdaterConfiguration()
{
    return updaterConfigurationFor(QStringLiteral(LIRRA_VERSION), QByteArray::fromBase64(kReleasePublicKey));
}

QString appUpdateBaseUrl()
{
    return QString::fromLatin1(UpdaterService::kUpdateBaseUrl);
}
