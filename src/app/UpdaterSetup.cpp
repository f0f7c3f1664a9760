#include "app/UpdaterSetup.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

namespace {
// The public half of the key that signs every published update (Ed25519); the secret half
// never leaves the release machine.
constexpr const char* kReleasePublicKey = "4naqL+MKMlL9SrzSm/weeKDilPIKH2k94FcdTwD01Hg=";
constexpr const char* kReleasePage = "https://taldrix.com/lirra-notes/releases/";
} // namespace

UpdaterConfiguration appUpdaterConfiguration()
{
    UpdaterConfiguration config;
    config.currentVersion = QStringLiteral(LIRRA_VERSION);
    config.displayVersion = QStringLiteral(LIRRA_VERSION);
    config.publicKey = QByteArray::fromBase64(kReleasePublicKey);
    config.installTarget = updates::detectInstallTarget(qEnvironmentVariable("APPIMAGE"),
                                                        QCoreApplication::applicationFilePath(),
                                                        QFile::exists(QStringLiteral("/.flatpak-info")));
    config.arch = QSysInfo::currentCpuArchitecture();
    config.systemVersion = QSysInfo::productVersion();
    config.releasePage = QUrl(QString::fromLatin1(kReleasePage));
    return config;
}
