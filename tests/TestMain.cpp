#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test binary runs headless and against its own XDG folders, so no test ever
// touches the user's settings, database or recordings, and runs never see each other.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // LIRRA_TEST_KEEP_XDG keeps the folders a test script prepared (for services such as the
    // calendar server, which read them from the session bus's environment).
    QTemporaryDir home(QDir::tempPath() + "/lirra-test-XXXXXX");
    if (!home.isValid())
        return 2;
    const bool keepXdg = qEnvironmentVariableIsSet("LIRRA_TEST_KEEP_XDG");
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        if (keepXdg)
            break;
        const QString dir = home.path() + "/" + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, dir.toUtf8());
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("com.taldrix.lirra-notes");
    QCoreApplication::setApplicationName("lirra-notes-tests");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
