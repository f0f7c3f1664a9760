#include "app/UpdaterSetup.h"

#include "platform/updates/UpdateSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

namespace {
constexpr const char* kReleasePage = "https://taldrix.com/lirra-notes/releases/";
} // namespace

UpdaterConfiguration updaterConfigurationFor(const QString& version, const QByteArray& publicKey)
{
    UpdaterConfiguration config;
    config.currentVersion = version;
    config.displayVersion = version;
    config.publicKey = publicKey;
    config.installTarget = updates::detectInstallTarget(qEnvironmentVariable("APPIMAGE"),
                                                        QCoreApplication::applicationFilePath(),
                                                        QFile::exists(QStringLiteral("/.flatpak-info")));
    // The processor this build is for, as the release archives and the signed statements name
    // it: a build for another one is never chosen.
    config.arch = updates::buildMachine();
    config.systemVersion = QSysInfo::productVersion();
    config.releasePage = QUrl(QString::fromLatin1(kReleasePage));
    return config;
}
