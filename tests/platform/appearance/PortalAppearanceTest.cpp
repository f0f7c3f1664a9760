/*
 * Tests PortalAppearance against fake org.freedesktop.portal.Settings objects exported on a
 * private dbus-daemon started for each test. A test publishes a fake on portalBus under the
 * desktop portal's service name; follow() then builds a PortalAppearance on a separate appBus
 * connection and pumps events until it reports settled. FakePortalSettings answers through
 * ReadOne, while OldPortalSettings offers only Read with a doubly wrapped value, so both lookup
 * paths are exercised. SettingChanged emissions drive the live-update test. A refusing portal, an
 * absent service and an unconnected bus are each expected to leave the scheme light, with an exact
 * info message checked in the logging cases.
 */
#include "platform/appearance/PortalAppearance.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The portal's Settings interface as a desktop answers it, with the value under test.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The value ReadOne hands back, held as a QVariant so a test can put any uint there; tests
    // change it between follow() calls.
    QVariant colorScheme = QVariant::fromValue(uint(0));
    QString failWith;  // answer every read with this error instead

    // Wraps the value in a QDBusVariant, as the portal's signal carries it; publish() exports the
    // signal through ExportAllSignals.
    void change(const QString& nameSpace, const QString& key, uint value)
    {
        emit SettingChanged(nameSpace, key, QDBusVariant(QVariant::fromValue(value)));
    }

public slots:
    // After check() has queued an error reply, the empty return value is not what the caller sees;
    // the error is.
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (!check(nameSpace, key))
            return {};
        return QDBusVariant(colorScheme);
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

protected:
    // Uses QDBusContext's sendErrorReply, so it only works while a D-Bus call is being handled.
    // failWith is tested first, so a refusing portal refuses even the colour-scheme read.
    bool check(const QString& nameSpace, const QString& key)
    {
        if (!failWith.isEmpty()) {
            sendErrorReply(failWith, QStringLiteral("refused"));
            return false;
        }
        // Only the appearance namespace's color-scheme key exists here; every other pair gets
        // NotFound.
        if (nameSpace != QLatin1StringView("org.freedesktop.appearance") || key != QLatin1StringView("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return false;
        }
        return true;
    }
};

// A portal before version 2: only Read, whose answer wraps the value in a second variant.
class OldPortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace != QLatin1StringView("org.freedesktop.appearance") || key != QLatin1StringView("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // Two QDBusVariant layers: the outer one is the method's return variant and the inner one
        // wraps the uint, as the class comment describes for portals before version 2.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme))));
    }
};

// A bus of the test's own, so that neither a desktop's portal nor a missing session bus
// changes what the tests see.
class PortalAppearanceTest : public testing::Test {
protected:
    // --print-address=1 makes the daemon write its bus address as the first line on stdout. The
    // test is skipped rather than failed when the binary is absent.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // Either the line becomes readable while waitUntil pumps events, or waitForReadyRead waits
        // up to five more seconds.
        ASSERT_TRUE(waitUntil([&] { return daemon.canReadLine(); }, 5000) || daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // Qt keys connections by name within the process, so a counter shared by all tests gives
        // each SetUp new names instead of handing back a connection to an earlier test's bus.
        static int serial = 0;
        const QString tag = QString::number(++serial);
        // Two connections make the fake portal and the object under test separate peers on the
        // bus, as a desktop portal and the app would be.
        portalBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal-") + tag));
        appBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("app-") + tag));
        ASSERT_TRUE(portalBus->isConnected());
        ASSERT_TRUE(appBus->isConnected());
    }

    // The named connections are removed from Qt's registry before the daemon is stopped; resetting
    // the pointers alone only drops these handles.
    void TearDown() override
    {
        if (portalBus)
            QDBusConnection::disconnectFromBus(portalBus->name());
        if (appBus)
            QDBusConnection::disconnectFromBus(appBus->name());
        portalBus.reset();
        appBus.reset();
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }

    // The object is placed at PortalAppearance::kPath before the well-known name is claimed, so a
    // lookup through the name finds it there.
    void publish(QObject* settings)
    {
        ASSERT_TRUE(portalBus->registerObject(QString::fromLatin1(PortalAppearance::kPath), settings,
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(portalBus->registerService(kService));
    }

    // Each call makes a new PortalAppearance and waits up to ten seconds for settled(). EXPECT is
    // used because gtest's ASSERT macros can't be used in a function that returns a value.
    std::unique_ptr<PortalAppearance> follow()
    {
        auto appearance = std::make_unique<PortalAppearance>(*appBus, kService);
        EXPECT_TRUE(waitUntil([&] { return appearance->settled(); }, 10000));
        return appearance;
    }

    const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<QDBusConnection> appBus;
};

TEST_F(PortalAppearanceTest, ReadsTheDesktopsColourScheme)
{
    FakePortalSettings portal;
    publish(&portal);
    struct Case {
        uint value;
        ColorScheme expected;
    };
    // 0 no preference, 1 prefer dark, 2 prefer light; anything else is no preference.
    for (const Case& c : {Case{0, ColorScheme::light}, Case{1, ColorScheme::dark}, Case{2, ColorScheme::light}, Case{7, ColorScheme::light}}) {
        SCOPED_TRACE(c.value);
        // Set before each follow(), so every new PortalAppearance reads the updated value.
        portal.colorScheme = QVariant::fromValue(c.value);
        EXPECT_EQ(follow()->colorScheme(), c.expected);
    }
}

TEST_F(PortalAppearanceTest, OlderPortalsAreReadWithRead)
{
    OldPortalSettings portal;
    portal.colorScheme = 1;
    publish(&portal);
    EXPECT_EQ(follow()->colorScheme(), ColorScheme::dark);
}

TEST_F(PortalAppearanceTest, FollowsChangesLive)
{
    FakePortalSettings portal;
    publish(&portal);
    auto appearance = follow();
    // The spy is made after follow(), so the initial read isn't counted; the count should then
    // grow once per scheme change.
    QSignalSpy changed(appearance.get(), &SystemAppearance::colorSchemeChanged);
    EXPECT_EQ(appearance->colorScheme(), ColorScheme::light);

    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    EXPECT_TRUE(waitUntil([&] { return appearance->colorScheme() == ColorScheme::dark; }));
    EXPECT_EQ(changed.count(), 1);

    // Other settings are not the colour scheme.
    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), 0);
    // Neither this nor the contrast signal matches both namespace and key, so the count stays at 1
    // until the color-scheme change to 2 flips dark to light and makes it 2.
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 0);
    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    EXPECT_TRUE(waitUntil([&] { return appearance->colorScheme() == ColorScheme::light; }));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(PortalAppearanceTest, WithoutAPortalTheAppearanceIsLight)
{
    // Nothing is published, so no one owns the service name on this bus, yet settled() must still
    // become true.
    auto appearance = follow();
    EXPECT_TRUE(appearance->settled());
    EXPECT_EQ(appearance->colorScheme(), ColorScheme::light);
}

// The log says what it knows: the desktop's appearance, which only the "System" theme follows.
// It never claims the app draws light, which would be false while the user has chosen Dark.
TEST_F(PortalAppearanceTest, APortalThatRefusesLeavesItLight)
{
    FakePortalSettings portal;
    portal.failWith = QStringLiteral("org.freedesktop.portal.Error.NotAllowed");
    publish(&portal);
    // Made before follow(), so it is alive while the refused read is logged.
    LogCapture log;
    EXPECT_EQ(follow()->colorScheme(), ColorScheme::light);
    EXPECT_EQ(log.messages("Appearance", QtInfoMsg),
              QStringList{"No desktop portal answer (org.freedesktop.portal.Error.NotAllowed): the desktop's appearance is "
                          "unknown, the System theme shows light"});
}

TEST(PortalAppearance, NoBusMeansLightAtOnce)
{
    LogCapture log;
    // A connection made from a name that was never connected isn't connected, and the appearance
    // is expected to be settled straight after construction, without waiting.
    PortalAppearance appearance(QDBusConnection(QStringLiteral("never-connected")), QStringLiteral("org.freedesktop.portal.Desktop"));
    EXPECT_TRUE(appearance.settled());
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    EXPECT_EQ(log.messages("Appearance", QtInfoMsg),
              QStringList{"No session bus: the desktop's appearance is unknown, the System theme shows light"});
}

TEST(PortalAppearance, UnwrapsNestedVariants)
{
    // schemeFromPortalValue accepts a bare uint or one wrapped in QDBusVariant; a string or an
    // empty QVariant gives light.
    EXPECT_EQ(PortalAppearance::schemeFromPortalValue(QVariant::fromValue(uint(1))), ColorScheme::dark);
    EXPECT_EQ(PortalAppearance::schemeFromPortalValue(QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(1))))), ColorScheme::dark);
    EXPECT_EQ(PortalAppearance::schemeFromPortalValue(QVariant::fromValue(QStringLiteral("dark"))), ColorScheme::light);
    EXPECT_EQ(PortalAppearance::schemeFromPortalValue(QVariant()), ColorScheme::light);
}

}  // namespace

#include "PortalAppearanceTest.moc"
