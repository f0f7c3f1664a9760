// The updater of the package test's builds: a key made for the test (TestUpdateKey.h, written
// by lirra_update_test_tool at build time) and the test's loopback update server, whose address
// the test gives. Linked only into those builds, never into the shipped app.
#include "app/UpdaterSetup.h"

#include "TestUpdateKey.h"

UpdaterConfiguration appUpdaterConfiguration()
{
    UpdaterConfiguration config =
        updaterConfigurationFor(QStringLiteral(LIRRA_VERSION), QByteArray::fromBase64(kTestUpdatePublicKey));
    config.urlPolicy.allowLoopbackHttp = true;
    return config;
}

QString appUpdateBaseUrl()
{
    return qEnvironmentVariable("LIRRA_TEST_UPDATE_BASE_URL");
}
