#include "platform/updates/AppcastUpdater.h"
#include "platform/updates/UpdateSignature.h"

#include "FakeLanguageModelServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace updates;

namespace {

// Records what the updater shows and answers the update prompt as told.
struct RecordingDriver : UpdateUserDriver {
    QStringList calls;
    QString error;
    Choice answer = Choice::Install;
    std::function<void()> cancelDownload;
    QString foundVersion;
    NotifyReason foundReason = NotifyReason::None;

    void showChecking(std::function<void()>) override { calls << QStringLiteral("checking"); }
    void showUpToDate(const QString& app, const QString& version) override { calls << QStringLiteral("upToDate ") + app + u' ' + version; }
    void showError(const QString& message) override
    {
        calls << QStringLiteral("error");
        error = message;
    }
    void showUpdateFound(const AppcastItem& item, const QString&, NotifyReason notify, std::function<void(Choice)> reply) override
    {
        calls << QStringLiteral("found");
        foundVersion = item.version;
        foundReason = notify;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [reply, a = answer] { reply(a); }, Qt::QueuedConnection);
    }
    void showDownloadProgress(qint64, qint64, std::function<void()> cancel) override
    {
        if (calls.isEmpty() || calls.last() != QLatin1String("progress"))
            calls << QStringLiteral("progress");
        cancelDownload = cancel;
    }
    void showInstallDeferred() override { calls << QStringLiteral("deferred"); }
    void showInstalling() override { calls << QStringLiteral("installing"); }
    void dismiss() override { calls << QStringLiteral("dismiss"); }
};

struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        (void)sodium_init();
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // The release signature of `data` as `version`.
    QByteArray sign(const QString& version, const QByteArray& data) const
    {
        QByteArray sha(crypto_hash_sha512_BYTES, 0);
        crypto_hash_sha512(reinterpret_cast<unsigned char*>(sha.data()), reinterpret_cast<const unsigned char*>(data.constData()),
                           data.size());
        const QByteArray statement = releaseStatement(version, data.size(), sha);
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(statement.constData()), statement.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return sig;
    }
};

QByteArray feedWith(const QString& version, const QString& url, qint64 length, const QByteArray& signature)
{
    return QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:lirra="https://taldrix.com/xml-namespaces/lirra-update"><channel><title>Lirra Notes</title>
<item><title>Version %1</title><lirra:version>%1</lirra:version><description>Better notes.</description>
<enclosure url="%2" length="%3" type="application/vnd.appimage" lirra:releaseSignature="%4" lirra:os="linux"/></item>
</channel></rss>)")
        .arg(version, url)
        .arg(length)
        .arg(QString::fromLatin1(signature.toBase64()))
        .toUtf8();
}

struct UpdaterFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    FakeLanguageModelServer server;
    RecordingDriver driver;
    KeyPair keys;
    QByteArray payload = QByteArray("#!/bin/sh\necho new\n") + QByteArray(200000, 'p');
    QString appImage;
    QString relaunched;
    QString channel = QStringLiteral("release");
    bool busy = false;

    // What the server answers: the feed under /<channel>/appcast.xml and the update file.
    QByteArray feed;
    QByteArray served;

    void SetUp() override
    {
        appImage = dir.filePath(QStringLiteral("apps/Lirra_Notes.AppImage"));
        QDir().mkpath(QFileInfo(appImage).absolutePath());
        QFile f(appImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        served = payload;
        feed = feedWith(QStringLiteral("0.2.0"), base() + QStringLiteral("/download/app"), payload.size(), keys.sign(QStringLiteral("0.2.0"), payload));
        server.setHandler([this](const FakeLanguageModelServer::Request& r) {
            FakeLanguageModelServer::Reply reply;
            if (r.path == "/release/appcast.xml" || r.path == "/beta/appcast.xml")
                reply.body = feed;
            else if (r.path == "/download/app")
                reply.body = served;
            else if (r.path == "/moved")
                reply = {302, {}, {{"Location", "http://example.invalid/appcast.xml"}}};
            else
                reply.status = 404;
            return reply;
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }

    std::unique_ptr<AppcastUpdater> make(InstallKind kind = InstallKind::AppImage, const QString& path = {})
    {
        UpdaterConfiguration config;
        config.currentVersion = QStringLiteral("0.1.0");
        config.displayVersion = QStringLiteral("0.1.0");
        config.publicKey = keys.publicKey;
        config.urlPolicy.allowLoopbackHttp = true;
        config.installTarget.kind = kind;
        config.installTarget.path = path.isEmpty() ? appImage : path;
        config.arch = QStringLiteral("x86_64");
        config.systemVersion = QStringLiteral("12");
        // Generous: no case here waits for the limit, and a loaded machine must not reach it.
        config.fetchTimeout = std::chrono::milliseconds(30000);
        config.resetDelay = std::chrono::milliseconds(50);
        config.releasePage = QUrl(QStringLiteral("https://taldrix.com/lirra-notes/releases"));
        auto updater = std::make_unique<AppcastUpdater>(config, settings, driver);
        updater->setFeedUrlProvider([this] { return base() + u'/' + channel + QStringLiteral("/appcast.xml"); });
        updater->setBusyPredicate([this] { return busy; });
        updater->setRelaunch([this](const QString& exe) { relaunched = exe; });
        return updater;
    }

    QByteArray appImageContent()
    {
        QFile f(appImage);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList leftovers()
    {
        return QDir(QFileInfo(appImage).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }
    bool settled(AppcastUpdater& u) { return waitUntil([&] { return u.canCheckForUpdates() && !driver.calls.isEmpty(); }, 10000); }
};

} // namespace

TEST_F(UpdaterFixture, FindsDownloadsVerifiesAndSwapsInTheNewVersion)
{
    auto updater = make();
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(updater->start().ok);
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->lastUpdateCheckDate().isValid());

    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(waitUntil([&] { return !relaunched.isEmpty(); }, 10000)) << driver.calls.join(u',').toStdString();
    EXPECT_EQ(relaunched, appImage);
    EXPECT_EQ(appImageContent(), payload);
    EXPECT_TRUE(QFileInfo(appImage).permissions() & QFile::ExeOwner);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});
    EXPECT_EQ(driver.calls, (QStringList{"checking", "found", "progress", "installing", "dismiss"}));
    EXPECT_TRUE(updater->lastUpdateCheckDate().isValid());
    EXPECT_TRUE(updater->canCheckForUpdates());
    // The request says who asks, and nothing more.
    const QByteArray agent = server.requests().first().headers.value("user-agent");
    EXPECT_EQ(agent, QByteArray("Lirra Notes/0.1.0 (Linux; x86_64)"));
    EXPECT_EQ(server.requests().first().path, QByteArray("/release/appcast.xml"));
}

// A self-contained folder copy: the release archive (which unpacks into a folder of its own) is
// downloaded beside the copy, verified, unpacked and swapped in; the old copy is gone whole.
TEST_F(UpdaterFixture, AFolderCopyReplacesItselfWithTheNewerBuild)
{
    const QString bundle = dir.filePath(QStringLiteral("apps/Lirra Notes"));
    auto writeFile = [](const QString& path, const QByteArray& content, bool executable = false) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    };
    writeFile(bundle + QStringLiteral("/.lirra-notes-bundle"), "0.1.0\n");
    writeFile(bundle + QStringLiteral("/bin/lirra-notes"), "#!/bin/sh\necho old\n", true);
    writeFile(bundle + QStringLiteral("/share/only-in-the-old-copy"), "old");
    const QString top = QStringLiteral("lirra-notes-0.2.0-linux-x86_64");
    const QString staged = dir.filePath(QStringLiteral("release/") + top);
    writeFile(staged + QStringLiteral("/.lirra-notes-bundle"), "0.2.0\n");
    writeFile(staged + QStringLiteral("/bin/lirra-notes"), "#!/bin/sh\necho new\n", true);
    const QString archive = dir.filePath(QStringLiteral("release.tar.gz"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"),
                                                        dir.filePath(QStringLiteral("release")), top}),
              0);
    QFile a(archive);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    served = a.readAll();
    feed = feedWith(QStringLiteral("0.2.0"), base() + QStringLiteral("/download/app"), served.size(),
                    keys.sign(QStringLiteral("0.2.0"), served));

    auto updater = make(InstallKind::Directory, bundle);
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !relaunched.isEmpty(); }, 10000)) << driver.calls.join(u',').toStdString();
    EXPECT_EQ(relaunched, bundle + QStringLiteral("/bin/lirra-notes"));
    QFile exe(relaunched);
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    EXPECT_EQ(exe.readAll(), QByteArray("#!/bin/sh\necho new\n"));
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/share/only-in-the-old-copy")));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("apps"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Lirra Notes"), QStringLiteral("Lirra_Notes.AppImage")}));
    EXPECT_EQ(driver.calls, (QStringList{"checking", "found", "progress", "installing", "dismiss"}));
}

TEST_F(UpdaterFixture, BadUpdatesAreRefusedAndNothingIsInstalled)
{
    struct Case {
        const char* what;
        std::function<void(UpdaterFixture&)> arrange;
        const char* error;
    };
    const QList<Case> cases = {
        {"tampered file", [](UpdaterFixture& f) { f.served[100] = 'X'; }, "improperly signed"},
        {"signed by another key", [](UpdaterFixture& f) {
             KeyPair other;
             f.feed = feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(), other.sign(QStringLiteral("0.2.0"), f.payload));
         }, "improperly signed"},
        {"an older signed build offered as newer", [](UpdaterFixture& f) {
             f.feed = feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                               f.keys.sign(QStringLiteral("0.0.9"), f.payload));
         }, "improperly signed"},
        {"truncated download", [](UpdaterFixture& f) { f.served.chop(1000); }, "incomplete"},
        {"longer than the feed says", [](UpdaterFixture& f) { f.served.append("extra"); }, "larger"},
        {"http enclosure", [](UpdaterFixture& f) {
             f.feed = feedWith(QStringLiteral("0.2.0"), QStringLiteral("http://example.invalid/app"), f.payload.size(), f.keys.sign(QStringLiteral("0.2.0"), f.payload));
         }, "not a secure"},
        {"redirect to http", [](UpdaterFixture& f) {
             f.feed = feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/moved"), f.payload.size(), f.keys.sign(QStringLiteral("0.2.0"), f.payload));
         }, "not secure"},
        {"malformed feed", [](UpdaterFixture& f) { f.feed = "<rss><channel><item>"; }, "not valid XML"},
        {"50 MB feed", [](UpdaterFixture& f) { f.feed = QByteArray(50 * 1024 * 1024, ' '); }, "too large"},
        {"missing feed", [](UpdaterFixture& f) { f.channel = QStringLiteral("nowhere/x"); }, "status 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        driver = RecordingDriver();
        channel = QStringLiteral("release");
        c.arrange(*this);
        auto updater = make();
        ASSERT_TRUE(updater->start().ok);
        updater->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("error")); }, 15000))
            << driver.calls.join(u',').toStdString();
        EXPECT_TRUE(driver.error.contains(QString::fromLatin1(c.error))) << driver.error.toStdString();
        EXPECT_TRUE(waitUntil([&] { return updater->canCheckForUpdates(); }));
        EXPECT_EQ(appImageContent(), QByteArray("old"));
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});
        EXPECT_TRUE(updater->lastUpdateCheckDate().isValid());
    }
}

TEST_F(UpdaterFixture, NoNewerVersionSaysSoOnlyWhenAsked)
{
    // The running version itself, properly signed: never offered, never installed again.
    feed = feedWith(QStringLiteral("0.1.0"), base() + QStringLiteral("/download/app"), payload.size(),
                    keys.sign(QStringLiteral("0.1.0"), payload));
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(settled(*updater));
    ASSERT_TRUE(waitUntil([&] { return driver.calls.size() == 2; }));
    EXPECT_EQ(driver.calls, (QStringList{"checking", "upToDate Lirra Notes 0.1.0"}));

    // A background check that fails or finds nothing shows nothing.
    driver.calls.clear();
    feed = "broken";
    settings.setValue(QStringLiteral("updater/lastCheck"), QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODateWithMs));
    updater->setAutomaticallyChecksForUpdates(true);
    const qsizetype before = server.requests().size();
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() > before && updater->canCheckForUpdates(); }, 10000));
    EXPECT_TRUE(driver.calls.isEmpty()) << driver.calls.join(u',').toStdString();
    // The failed check still counts, so the next one is a full interval away.
    EXPECT_GT(QDateTime::currentDateTimeUtc().secsTo(updater->nextScheduledCheck()), 23 * 3600);
}

TEST_F(UpdaterFixture, SkipRemindAndChannels)
{
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    driver.answer = UpdateUserDriver::Choice::Skip;
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("dismiss")) && updater->canCheckForUpdates(); }));
    EXPECT_EQ(updater->skippedVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(appImageContent(), QByteArray("old"));

    // A background check leaves the skipped version out; a check the user asks for does not.
    driver.calls.clear();
    settings.setValue(QStringLiteral("updater/lastCheck"), QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODateWithMs));
    const qsizetype before = server.requests().size();
    updater->setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() > before && updater->canCheckForUpdates(); }, 10000));
    EXPECT_TRUE(driver.calls.isEmpty());

    driver.answer = UpdateUserDriver::Choice::RemindLater;
    channel = QStringLiteral("beta");
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("dismiss")) && updater->canCheckForUpdates(); }));
    EXPECT_EQ(driver.foundVersion, QStringLiteral("0.2.0"));
    // The feed address is asked for at every request.
    EXPECT_EQ(server.requests().last().path, QByteArray("/beta/appcast.xml"));
    EXPECT_EQ(appImageContent(), QByteArray("old"));
}

TEST_F(UpdaterFixture, ACopyThatCannotReplaceItselfOnlyOpensTheReleasePage)
{
    auto updater = make(InstallKind::NotifyOnly);
    QUrl opened;
    updater->setUrlOpener([&](const QUrl& url) { opened = url; });
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return opened.isValid(); }));
    EXPECT_NE(driver.foundReason, NotifyReason::None);
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://taldrix.com/lirra-notes/releases")));
    for (const auto& r : server.requests())
        EXPECT_FALSE(r.path.startsWith("/download"));
    EXPECT_EQ(appImageContent(), QByteArray("old"));
}

TEST_F(UpdaterFixture, TheInstallWaitsForTheMeetingToEnd)
{
    busy = true;
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("deferred")); }, 10000));
    EXPECT_EQ(appImageContent(), QByteArray("old"));
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->busyChanged();  // still busy: nothing happens
    EXPECT_TRUE(relaunched.isEmpty());
    busy = false;
    updater->busyChanged();
    EXPECT_EQ(relaunched, appImage);
    EXPECT_EQ(appImageContent(), payload);
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(UpdaterFixture, CancellingADownloadLeavesNothingBehind)
{
    served = payload + QByteArray(5 * 1024 * 1024, 'q');  // big enough to still be running
    feed = feedWith(QStringLiteral("0.2.0"), base() + QStringLiteral("/download/app"), served.size(), keys.sign(QStringLiteral("0.2.0"), served));
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return bool(driver.cancelDownload); }, 10000));
    driver.cancelDownload();
    EXPECT_TRUE(updater->canCheckForUpdates());
    QTest::qWait(200);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});
    EXPECT_EQ(appImageContent(), QByteArray("old"));
    EXPECT_TRUE(relaunched.isEmpty());
}

TEST_F(UpdaterFixture, StartRefusesAnUnusableConfiguration)
{
    UpdaterConfiguration config;
    config.currentVersion = QStringLiteral("0.1.0");
    config.publicKey = QByteArray(31, 'k');
    AppcastUpdater noKey(config, settings, driver);
    noKey.setFeedUrlProvider([] { return QStringLiteral("https://taldrix.com/u/release/appcast.xml"); });
    EXPECT_FALSE(noKey.start().ok);
    EXPECT_FALSE(noKey.canCheckForUpdates());

    config.publicKey = keys.publicKey;
    AppcastUpdater plainHttp(config, settings, driver);  // production rule: https only
    plainHttp.setFeedUrlProvider([this] { return base() + QStringLiteral("/release/appcast.xml"); });
    EXPECT_FALSE(plainHttp.start().ok);
    plainHttp.checkForUpdates();
    EXPECT_TRUE(server.requests().isEmpty());
}
