/*
 * Exercises AppcastUpdater from end to end against a local fake HTTP server. The updater fetches
 * an appcast feed, picks an item built for this copy's kind and processor, downloads it, and
 * checks its Ed25519 signature over a statement that binds version, kind, processor, length and
 * SHA-512. It then installs the build as an AppImage file or an unpacked folder and relaunches.
 * UpdaterFixture serves the feed and file from fields that each test changes, and make() wires the
 * updater to them. RecordingDriver stands in for the user interface: it logs each call as a short
 * string and answers prompts through a queued call. The tests cover refused items, skipping and
 * channels, waiting while busy, cancelling, leftover folders, a file swapped while waiting, shared
 * folders, package copies and network errors.
 */
#include "platform/updates/AppcastUpdater.h"
#include "platform/updates/UpdateSignature.h"

#include "FakeLanguageModelServer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

using namespace updates;

namespace {

// Records what the updater shows and answers the update prompt as told.
struct RecordingDriver : UpdateUserDriver {
    // One entry per driver call. Tests compare whole lists, so any extra or missing call shows up.
    QStringList calls;
    QString error;
    // What every prompt is answered with; tests change it before a check.
    Choice answer = Choice::Install;
    // The cancel function from the latest progress report, so a test can stop a running download.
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
        // The queued call delivers the answer from the event loop after showUpdateFound returns,
        // not from inside it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [reply, a = answer] { reply(a); }, Qt::QueuedConnection);
    }
    void showUpdatedElsewhere(NotifyReason reason, std::function<void(Choice)> reply) override
    {
        calls << QStringLiteral("elsewhere");
        foundReason = reason;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [reply, a = answer] { reply(a); }, Qt::QueuedConnection);
    }
    void showDownloadProgress(qint64, qint64, std::function<void()> cancel) override
    {
        // Repeated progress reports collapse into one entry, so the list does not depend on how
        // many chunks the download took.
        if (calls.isEmpty() || calls.last() != QLatin1String("progress"))
            calls << QStringLiteral("progress");
        cancelDownload = cancel;
    }
    void showInstallDeferred() override { calls << QStringLiteral("deferred"); }
    void showInstalling() override { calls << QStringLiteral("installing"); }
    void dismiss() override { calls << QStringLiteral("dismiss"); }
};

// A fresh random key pair per instance; the fixture's updater trusts only `publicKey`. The result
// of sodium_init is ignored, since it reports success on a repeated call too.
struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        (void)sodium_init();
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // A 64-byte SHA-512 digest, the form the signed statements take.
    static QByteArray sha512(const QByteArray& data)
    {
        QByteArray sha(crypto_hash_sha512_BYTES, 0);
        crypto_hash_sha512(reinterpret_cast<unsigned char*>(sha.data()), reinterpret_cast<const unsigned char*>(data.constData()),
                           data.size());
        return sha;
    }
    QByteArray signText(const QByteArray& statement) const
    {
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(statement.constData()), statement.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return sig;
    }
    // The build signature of `data` as `version`, for that kind of copy and processor.
    QByteArray sign(const QString& version, const QByteArray& data, const QString& kind = QStringLiteral("appimage"),
                    const QString& arch = QStringLiteral("x86_64")) const
    {
        // Signs the statement releaseStatement builds from version, kind, processor, length and
        // digest. A signature for aarch64 or "folder" therefore fails for an x86_64 AppImage even
        // over the same bytes.
        return signText(releaseStatement({version, kind, arch}, data.size(), sha512(data)));
    }
    // The older release signature: the version with the file, no processor and no kind.
    QByteArray signVersionOnly(const QString& version, const QByteArray& data) const
    {
        // Binds the version, length and hex digest, but neither kind nor processor.
        return signText("lirra-notes update\nversion " + version.toUtf8() + "\nlength " + QByteArray::number(data.size())
                        + "\nsha512 " + sha512(data).toHex() + "\n");
    }
};

// A feed of one build. `enclosure` holds the attributes that say what the build is for and how
// it is signed; by default an AppImage for x86_64 with its build signature.
QByteArray feedWith(const QString& version, const QString& url, qint64 length, const QByteArray& signature,
                    const QString& kind = QStringLiteral("appimage"), const QString& arch = QStringLiteral("x86_64"),
                    const QString& signatureAttribute = QStringLiteral("buildSignature"))
{
    // The arg calls fill the placeholders in order: arg(version, url) takes %1 and %2, arg(length)
    // takes %3, and the last call takes %4..%7 (attribute name, base64 signature, kind,
    // processor).
    return QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:lirra="https://taldrix.com/xml-namespaces/lirra-update"><channel><title>Lirra Notes</title>
<item><title>Version %1</title><lirra:version>%1</lirra:version><description>Better notes.</description>
<enclosure url="%2" length="%3" type="application/vnd.appimage" lirra:%4="%5" lirra:kind="%6" lirra:arch="%7" lirra:os="linux"/></item>
</channel></rss>)")
        .arg(version, url)
        .arg(length)
        .arg(signatureAttribute, QString::fromLatin1(signature.toBase64()), kind, arch)
        .toUtf8();
}

struct UpdaterFixture : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    FakeLanguageModelServer server;
    RecordingDriver driver;
    KeyPair keys;
    // A script header plus 200000 bytes. Content checks compare against it, and it differs from
    // the "old" the copy starts with.
    QByteArray payload = QByteArray("#!/bin/sh\necho new\n") + QByteArray(200000, 'p');
    QString appImage;
    QString relaunched;
    QString channel = QStringLiteral("release");
    // Returned by the busy predicate. While it is true, a verified update waits instead of
    // installing.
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
        // By default the feed offers a properly signed 0.2.0 AppImage for x86_64.
        served = payload;
        feed = feedWith(QStringLiteral("0.2.0"), base() + QStringLiteral("/download/app"), payload.size(), keys.sign(QStringLiteral("0.2.0"), payload));
        // The handler reads `feed` and `served` at request time, so tests may change them after
        // SetUp or after make().
        server.setHandler([this](const FakeLanguageModelServer::Request& r) {
            FakeLanguageModelServer::Reply reply;
            // Both channels are given the same feed; tests tell them apart by the requested path.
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

    // The running version is 0.1.0, and loopback http is allowed only for this server. The feed
    // address is built from `channel` at each request.
    std::unique_ptr<AppcastUpdater> make(InstallKind kind = InstallKind::AppImage, const QString& path = {},
                                         NotifyReason reason = NotifyReason::None)
    {
        UpdaterConfiguration config;
        config.currentVersion = QStringLiteral("0.1.0");
        config.displayVersion = QStringLiteral("0.1.0");
        config.publicKey = keys.publicKey;
        config.urlPolicy.allowLoopbackHttp = true;
        config.installTarget.kind = kind;
        config.installTarget.path = path.isEmpty() ? appImage : path;
        // make(NotifyOnly) gets NotABundle, while make(NotifyOnly, {}, Flatpak) keeps Flatpak.
        config.installTarget.reason = kind == InstallKind::NotifyOnly && reason == NotifyReason::None ? NotifyReason::NotABundle : reason;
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

    QByteArray exeContent(const QString& bundle)
    {
        QFile f(bundle + QStringLiteral("/bin/lirra-notes"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray appImageContent()
    {
        QFile f(appImage);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Everything beside the copy: files and folders (a download's private folder included).
    QStringList leftovers()
    {
        // Hidden entries are included, so an update's private folder beside the copy shows up
        // here.
        return QDir(QFileInfo(appImage).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Idle again and the driver has been called at least once.
    bool settled(AppcastUpdater& u) { return waitUntil([&] { return u.canCheckForUpdates() && !driver.calls.isEmpty(); }, 10000); }
};

} // namespace

TEST_F(UpdaterFixture, FindsDownloadsVerifiesAndSwapsInTheNewVersion)
{
    auto updater = make();
    // Nothing can be checked before start().
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(updater->start().ok);
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_FALSE(updater->lastUpdateCheckDate().isValid());

    updater->checkForUpdates();
    // A check is running, so a second one cannot start.
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(waitUntil([&] { return !relaunched.isEmpty(); }, 10000)) << driver.calls.join(u',').toStdString();
    EXPECT_EQ(relaunched, appImage);
    EXPECT_EQ(appImageContent(), payload);
    EXPECT_TRUE(QFileInfo(appImage).permissions() & QFile::ExeOwner);
    // Only the copy itself remains: no download or staging folder is left.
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
    // The archive unpacks into one top folder named for the version and platform.
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"),
                                                        dir.filePath(QStringLiteral("release")), top}),
              0);
    QFile a(archive);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    served = a.readAll();
    // Signed as a "folder" build and offered as one, matching the Directory copy made below.
    feed = feedWith(QStringLiteral("0.2.0"), base() + QStringLiteral("/download/app"), served.size(),
                    keys.sign(QStringLiteral("0.2.0"), served, QStringLiteral("folder")), QStringLiteral("folder"));

    auto updater = make(InstallKind::Directory, bundle);
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !relaunched.isEmpty(); }, 10000)) << driver.calls.join(u',').toStdString();
    EXPECT_EQ(relaunched, bundle + QStringLiteral("/bin/lirra-notes"));
    QFile exe(relaunched);
    ASSERT_TRUE(exe.open(QIODevice::ReadOnly));
    EXPECT_EQ(exe.readAll(), QByteArray("#!/bin/sh\necho new\n"));
    // A file only in the old copy is gone, so the folder was replaced whole, not merged.
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/share/only-in-the-old-copy")));
    // Beside the two copies, nothing is left in apps.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("apps"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Lirra Notes"), QStringLiteral("Lirra_Notes.AppImage")}));
    EXPECT_EQ(driver.calls, (QStringList{"checking", "found", "progress", "installing", "dismiss"}));
}

// Each case must end with an error message containing its `error` text, and the copy must stay
// untouched.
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
             // A genuine signature, but for 0.0.9, while the feed claims 0.2.0.
             f.feed = feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                               f.keys.sign(QStringLiteral("0.0.9"), f.payload));
         }, "improperly signed"},
        {"truncated download", [](UpdaterFixture& f) { f.served.chop(1000); }, "incomplete"},
        {"longer than the feed says", [](UpdaterFixture& f) { f.served.append("extra"); }, "larger"},
        {"http enclosure", [](UpdaterFixture& f) {
             // An enclosure on plain http at a non-loopback address is refused by the URL policy.
             f.feed = feedWith(QStringLiteral("0.2.0"), QStringLiteral("http://example.invalid/app"), f.payload.size(), f.keys.sign(QStringLiteral("0.2.0"), f.payload));
         }, "not a secure"},
        {"redirect to http", [](UpdaterFixture& f) {
             // The enclosure itself is loopback http, but it redirects to plain http elsewhere.
             f.feed = feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/moved"), f.payload.size(), f.keys.sign(QStringLiteral("0.2.0"), f.payload));
         }, "not secure"},
        {"malformed feed", [](UpdaterFixture& f) { f.feed = "<rss><channel><item>"; }, "not valid XML"},
        {"50 MB feed", [](UpdaterFixture& f) { f.feed = QByteArray(50 * 1024 * 1024, ' '); }, "too large"},
        {"missing feed", [](UpdaterFixture& f) { f.channel = QStringLiteral("nowhere/x"); }, "could not provide the update"},
        // Signed as a build for another processor or kind of copy while the feed claims this
        // copy's: the signature binds what the build is for.
        {"another processor's build claimed as this one's", [](UpdaterFixture& f) {
             // The statement says aarch64 while the feed and the copy say x86_64.
             f.feed = feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                               f.keys.sign(QStringLiteral("0.2.0"), f.payload, QStringLiteral("appimage"), QStringLiteral("aarch64")));
         }, "improperly signed"},
        {"a folder archive claimed as an AppImage", [](UpdaterFixture& f) {
             // The statement says "folder" while the feed and the copy say AppImage.
             f.feed = feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                               f.keys.sign(QStringLiteral("0.2.0"), f.payload, QStringLiteral("folder")));
         }, "improperly signed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rerunning SetUp rewrites the copy as "old", resets `served` and `feed`, and installs a
        // fresh handler, so cases do not affect each other.
        SetUp();
        driver = RecordingDriver();
        // The missing-feed case points the channel at "nowhere/x", which the server answers with
        // 404.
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
        // A failed check still records when it happened.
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
    // Exactly two calls: the user asked, so being up to date is shown.
    ASSERT_TRUE(waitUntil([&] { return driver.calls.size() == 2; }));
    EXPECT_EQ(driver.calls, (QStringList{"checking", "upToDate Lirra Notes 0.1.0"}));

    // A background check that fails or finds nothing shows nothing.
    driver.calls.clear();
    feed = "broken";
    // A last check two days ago makes a background check due as soon as automatic checks are
    // turned on.
    settings.setValue(QStringLiteral("updater/lastCheck"), QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODateWithMs));
    updater->setAutomaticallyChecksForUpdates(true);
    const qsizetype before = server.requests().size();
    // A new request to the server proves the background check ran; being idle again proves it
    // ended.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() > before && updater->canCheckForUpdates(); }, 10000));
    EXPECT_TRUE(driver.calls.isEmpty()) << driver.calls.join(u',').toStdString();
    // The failed check still counts, so the next one is a full interval away.
    EXPECT_GT(QDateTime::currentDateTimeUtc().secsTo(updater->nextScheduledCheck()), 23 * 3600);
}

TEST_F(UpdaterFixture, SkipRemindAndChannels)
{
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    // Skip records 0.2.0 as the skipped version and installs nothing.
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
    // This background check finds the skipped 0.2.0 and stays silent.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() > before && updater->canCheckForUpdates(); }, 10000));
    EXPECT_TRUE(driver.calls.isEmpty());

    driver.answer = UpdateUserDriver::Choice::RemindLater;
    // The channel changes and the feed address is read again for the check the user asks for. That
    // check offers 0.2.0 in spite of the skip.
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
    // NotifyOnly with the NotABundle reason make() fills in.
    auto updater = make(InstallKind::NotifyOnly);
    QUrl opened;
    // Records the opened address instead of opening a browser.
    updater->setUrlOpener([&](const QUrl& url) { opened = url; });
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return opened.isValid(); }));
    EXPECT_NE(driver.foundReason, NotifyReason::None);
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://taldrix.com/lirra-notes/releases")));
    // The feed is read, but the file is never requested.
    for (const auto& r : server.requests())
        EXPECT_FALSE(r.path.startsWith("/download"));
    EXPECT_EQ(appImageContent(), QByteArray("old"));
}

TEST_F(UpdaterFixture, TheInstallWaitsForTheMeetingToEnd)
{
    // Busy from the start, so the install has to wait after the download is verified.
    busy = true;
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("deferred")); }, 10000));
    EXPECT_EQ(appImageContent(), QByteArray("old"));
    // The waiting install still counts as a check in progress.
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->busyChanged();  // still busy: nothing happens
    EXPECT_TRUE(relaunched.isEmpty());
    busy = false;
    // With busy cleared, the install runs within this call: the checks below do not wait.
    updater->busyChanged();
    EXPECT_EQ(relaunched, appImage);
    EXPECT_EQ(appImageContent(), payload);
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(UpdaterFixture, CancellingADownloadLeavesNothingBehind)
{
    // About 5 MB more, so the download is still running when the first progress report arrives.
    served = payload + QByteArray(5 * 1024 * 1024, 'q');  // big enough to still be running
    feed = feedWith(QStringLiteral("0.2.0"), base() + QStringLiteral("/download/app"), served.size(), keys.sign(QStringLiteral("0.2.0"), served));
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    // The first progress report hands over the cancel function.
    ASSERT_TRUE(waitUntil([&] { return bool(driver.cancelDownload); }, 10000));
    driver.cancelDownload();
    // Cancelling makes the updater idle at once.
    EXPECT_TRUE(updater->canCheckForUpdates());
    // Gives any late write time to show before the leftovers are counted.
    QTest::qWait(200);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});
    EXPECT_EQ(appImageContent(), QByteArray("old"));
    EXPECT_TRUE(relaunched.isEmpty());
}

// Two copies killed (kill -9) while their verified updates waited left their private folders
// beside the copy: the next start removes them, and a download removes those left since before
// it starts.
TEST_F(UpdaterFixture, UpdatesLeftByKilledCopiesGoAtStartAndBeforeTheNextDownload)
{
    const QString apps = QFileInfo(appImage).absolutePath();
    // A private folder named like an update's (mode 0700, 1 MiB file), as a killed copy would
    // leave it.
    const auto leave = [&](const char* name) {
        const QString folder = apps + u'/' + QString::fromLatin1(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        QFile f(folder + QStringLiteral("/update"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1 << 20, 'u'));
    };
    leave(".lirra-notes-update-Kill01");
    leave(".lirra-notes-update-Kill02");
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    // Start removes the folders in the background, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return leftovers() == QStringList{QStringLiteral("Lirra_Notes.AppImage")}; }, 10000))
        << leftovers().join(u',').toStdString();
    // Appears after start, so only the cleanup before the download can remove it.
    leave(".lirra-notes-update-Kill03");  // another copy, killed since
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !relaunched.isEmpty(); }, 10000)) << driver.calls.join(u',').toStdString();
    EXPECT_EQ(appImageContent(), payload);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});
}

TEST_F(UpdaterFixture, StartRefusesAnUnusableConfiguration)
{
    UpdaterConfiguration config;
    config.currentVersion = QStringLiteral("0.1.0");
    // 31 bytes, one short of crypto_sign_PUBLICKEYBYTES, so start() refuses the key.
    config.publicKey = QByteArray(31, 'k');
    AppcastUpdater noKey(config, settings, driver);
    noKey.setFeedUrlProvider([] { return QStringLiteral("https://taldrix.com/u/release/appcast.xml"); });
    EXPECT_FALSE(noKey.start().ok);
    EXPECT_FALSE(noKey.canCheckForUpdates());

    config.publicKey = keys.publicKey;
    // Without allowLoopbackHttp, an http feed is refused at start().
    AppcastUpdater plainHttp(config, settings, driver);  // production rule: https only
    plainHttp.setFeedUrlProvider([this] { return base() + QStringLiteral("/release/appcast.xml"); });
    EXPECT_FALSE(plainHttp.start().ok);
    // After a refused start, a check sends nothing.
    plainHttp.checkForUpdates();
    EXPECT_TRUE(server.requests().isEmpty());
}

// The reproduction of a swap: while a meeting keeps the verified update waiting, someone who can
// write where it waits renames their own file over it. What is installed is the verified build
// or nothing, never theirs.
TEST_F(UpdaterFixture, AFileSwappedInWhileTheInstallWaitsIsNeverInstalled)
{
    const QString bundle = dir.filePath(QStringLiteral("apps/Lirra Notes"));
    const QString top = QStringLiteral("lirra-notes-0.2.0-linux-x86_64");
    auto writeFile = [](const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    };
    // A release archive whose app prints `says`.
    auto releaseArchive = [&](const QByteArray& says) {
        const QString staged = dir.filePath(QStringLiteral("release-") + QString::fromLatin1(says) + u'/' + top);
        writeFile(staged + QStringLiteral("/.lirra-notes-bundle"), "0.2.0\n");
        writeFile(staged + QStringLiteral("/bin/lirra-notes"), "#!/bin/sh\necho " + says + "\n");
        const QString archive = dir.filePath(QStringLiteral("release-") + QString::fromLatin1(says) + QStringLiteral(".tar.gz"));
        EXPECT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"),
                                                            QFileInfo(staged).absolutePath(), top}),
                  0);
        QFile a(archive);
        EXPECT_TRUE(a.open(QIODevice::ReadOnly));
        return a.readAll();
    };
    const QByteArray verifiedArchive = releaseArchive("new");
    const QByteArray plantedArchive = releaseArchive("planted");

    // Both kinds of copy get the same treatment. Bundle, AppImage, driver and the relaunch record
    // are reset each round.
    for (const InstallKind kind : {InstallKind::AppImage, InstallKind::Directory}) {
        const bool folder = kind == InstallKind::Directory;
        SCOPED_TRACE(folder ? "folder copy" : "AppImage");
        QDir(bundle).removeRecursively();
        writeFile(bundle + QStringLiteral("/.lirra-notes-bundle"), "0.1.0\n");
        writeFile(bundle + QStringLiteral("/bin/lirra-notes"), "#!/bin/sh\necho old\n");
        writeFile(appImage, "old");
        driver = RecordingDriver();
        relaunched.clear();
        served = folder ? verifiedArchive : payload;
        const QByteArray planted = folder ? plantedArchive : QByteArray("#!/bin/sh\necho planted\n");
        feed = feedWith(QStringLiteral("0.2.0"), base() + QStringLiteral("/download/app"), served.size(),
                        keys.sign(QStringLiteral("0.2.0"), served, QLatin1String(folder ? "folder" : "appimage")),
                        QLatin1String(folder ? "folder" : "appimage"));
        // Busy, so the verified update stays on disk waiting, which leaves time for the swap
        // below.
        busy = true;
        auto updater = make(kind, folder ? bundle : QString());
        ASSERT_TRUE(updater->start().ok);
        updater->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("deferred")); }, 10000))
            << driver.calls.join(u',').toStdString();

        // Every file the update waits in, wherever beside the copy it is, is replaced by theirs.
        int swapped = 0;
        // Walks every file under apps, hidden ones included, and picks those in a path containing
        // the update prefix.
        QDirIterator it(dir.filePath(QStringLiteral("apps")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString waiting = it.next();
            if (!waiting.contains(QStringLiteral(".lirra-notes-update-")))
                continue;
            const QString theirs = dir.filePath(QStringLiteral("theirs"));
            writeFile(theirs, planted);
            // rename puts a different file under the waiting name. The bytes were never verified
            // by the updater.
            ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(waiting).constData()), 0);
            ++swapped;
        }
        ASSERT_GT(swapped, 0);

        busy = false;
        updater->busyChanged();
        // Once idle, the install has either run or been refused.
        ASSERT_TRUE(waitUntil([&] { return updater->canCheckForUpdates(); }, 10000));
        const QByteArray installed = folder ? exeContent(bundle) : appImageContent();
        EXPECT_FALSE(installed.contains("planted")) << installed.toStdString();
        // Here the change is noticed and nothing is installed.
        EXPECT_TRUE(relaunched.isEmpty());
        EXPECT_TRUE(installed.contains("old")) << installed.toStdString();
        // The change is reported with this wording, and the old copy stays in place.
        EXPECT_TRUE(driver.error.contains(QStringLiteral("changed after it was verified"))) << driver.error.toStdString();
        // The waiting folder is removed even though the install was refused.
        EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("Lirra Notes"), QStringLiteral("Lirra_Notes.AppImage")}));
    }
}

// A copy whose folder other users can write (a 2770 folder shared with a group that has others
// in it; open to everyone where only root can give a folder to such a group) does not update
// itself: the install is refused before anything is downloaded, with the reason.
TEST_F(UpdaterFixture, ACopyInAFolderOthersCanWriteIsRefusedBeforeTheDownload)
{
    const QString apps = QFileInfo(appImage).absolutePath();
    const QByteArray path = QFile::encodeName(apps);
    // As root, the folder goes to gid 65534 with mode 2770. Otherwise it is made writable by
    // everyone (0777).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.constData(), uid_t(-1), gid_t(65534)), 0);  // "nogroup"
        ASSERT_EQ(::chmod(path.constData(), 02770), 0);
    } else {
        ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    }
    auto updater = make();
    ASSERT_TRUE(updater->start().ok);
    updater->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("error")); }, 10000))
        << driver.calls.join(u',').toStdString();
    // The message names the folder by its canonical path.
    EXPECT_EQ(driver.error, sharedFolderMessage(QFileInfo(apps).canonicalFilePath()));
    for (const auto& r : server.requests())
        EXPECT_FALSE(r.path.startsWith("/download"));
    EXPECT_EQ(appImageContent(), QByteArray("old"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});
    ::chmod(QFile::encodeName(apps).constData(), 0755);
}

// A genuinely signed build for another processor, or for another kind of copy, is never
// downloaded; one signed the older way, which binds neither, is not either.
TEST_F(UpdaterFixture, ABuildForAnotherProcessorOrKindOfCopyIsNeverDownloaded)
{
    // Each case offers a genuinely signed item that does not fit this copy, so the check must end
    // up to date.
    struct Case {
        const char* what;
        InstallKind copy;
        std::function<QByteArray(UpdaterFixture&)> feed;
    };
    const QList<Case> cases = {
        {"a folder archive for aarch64 offered to an x86_64 folder copy", InstallKind::Directory, [](UpdaterFixture& f) {
             return feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                             f.keys.sign(QStringLiteral("0.2.0"), f.payload, QStringLiteral("folder"), QStringLiteral("aarch64")),
                             QStringLiteral("folder"), QStringLiteral("aarch64"));
         }},
        {"an AppImage for aarch64", InstallKind::AppImage, [](UpdaterFixture& f) {
             return feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                             f.keys.sign(QStringLiteral("0.2.0"), f.payload, QStringLiteral("appimage"), QStringLiteral("aarch64")),
                             QStringLiteral("appimage"), QStringLiteral("aarch64"));
         }},
        {"an AppImage offered to a folder copy", InstallKind::Directory, [](UpdaterFixture& f) {
             return feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                             f.keys.sign(QStringLiteral("0.2.0"), f.payload));
         }},
        {"a folder archive offered to an AppImage", InstallKind::AppImage, [](UpdaterFixture& f) {
             return feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                             f.keys.sign(QStringLiteral("0.2.0"), f.payload, QStringLiteral("folder")), QStringLiteral("folder"));
         }},
        {"an item signed with its version only, its processor unsigned", InstallKind::AppImage, [](UpdaterFixture& f) {
             return feedWith(QStringLiteral("0.2.0"), f.base() + QStringLiteral("/download/app"), f.payload.size(),
                             f.keys.signVersionOnly(QStringLiteral("0.2.0"), f.payload), QStringLiteral("appimage"),
                             QStringLiteral("x86_64"), QStringLiteral("releaseSignature"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver = RecordingDriver();
        feed = c.feed(*this);
        // Directory cases target apps/Lirra Notes; AppImage cases use the fixture's file.
        auto updater = make(c.copy, c.copy == InstallKind::Directory ? dir.filePath(QStringLiteral("apps/Lirra Notes")) : QString());
        ASSERT_TRUE(updater->start().ok);
        updater->checkForUpdates();
        // With no item that fits, the check ends as up to date after two calls.
        ASSERT_TRUE(waitUntil([&] { return driver.calls.size() == 2 && updater->canCheckForUpdates(); }, 10000))
            << driver.calls.join(u',').toStdString();
        EXPECT_EQ(driver.calls, (QStringList{"checking", "upToDate Lirra Notes 0.1.0"}));
        for (const auto& r : server.requests())
            EXPECT_FALSE(r.path.startsWith("/download"));
        EXPECT_EQ(appImageContent(), QByteArray("old"));
        EXPECT_TRUE(relaunched.isEmpty());
    }
}

// The package's copy is the package manager's to update: its check says so in one line and
// offers the release page, without a request to the update server; nor does it check by itself.
TEST_F(UpdaterFixture, APackageCopySaysWhoUpdatesItWithoutAskingTheFeed)
{
    // Both reasons route the check to showUpdatedElsewhere.
    for (const NotifyReason reason : {NotifyReason::PackageManager, NotifyReason::Flatpak}) {
        driver = RecordingDriver();
        auto updater = make(InstallKind::NotifyOnly, {}, reason);
        QUrl opened;
        updater->setUrlOpener([&](const QUrl& url) { opened = url; });
        // A check is overdue and automatic checks are on, yet no request may follow.
        settings.setValue(QStringLiteral("updater/lastCheck"), QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODateWithMs));
        updater->setAutomaticallyChecksForUpdates(true);
        ASSERT_TRUE(updater->start().ok);
        // No background check is scheduled for such a copy.
        EXPECT_FALSE(updater->nextScheduledCheck().isValid());
        updater->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return opened.isValid() && updater->canCheckForUpdates(); }));
        EXPECT_EQ(driver.calls, (QStringList{"elsewhere", "dismiss"}));
        EXPECT_EQ(driver.foundReason, reason);
        EXPECT_EQ(opened, QUrl(QStringLiteral("https://taldrix.com/lirra-notes/releases")));
        // Turned off so the next round starts from the same state.
        updater->setAutomaticallyChecksForUpdates(false);
    }
    // Across both rounds the server received nothing.
    EXPECT_TRUE(server.requests().isEmpty());
}

// A server that cannot be reached, or that cannot give the feed, is told in plain words; what
// exactly failed goes to the log.
TEST_F(UpdaterFixture, ANetworkFailureReadsAsPlainWordsWithTheDetailInTheLog)
{
    // Binds a free local port and closes it again, so a connection to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case {
        const char* what;
        QString feedUrl;
        const char* message;
        const char* detail;
    };
    const QList<Case> cases = {
        {"nothing listening", QStringLiteral("http://127.0.0.1:%1/release/appcast.xml").arg(closedPort),
         "Could not reach the update server. Check your connection and try again.", "refused"},
        {"no feed there", base() + QStringLiteral("/nowhere/appcast.xml"),
         "The update server could not provide the update right now. Try again later.", "404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver = RecordingDriver();
        // Captures log output for this case only.
        LogCapture log;
        auto updater = make();
        // Replaces the feed address from make() with this case's address.
        updater->setFeedUrlProvider([url = c.feedUrl] { return url; });
        ASSERT_TRUE(updater->start().ok);
        updater->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return driver.calls.contains(QStringLiteral("error")); }, 10000));
        EXPECT_EQ(driver.error, QString::fromUtf8(c.message));
        // The detail and the feed address are expected in the "Updater" log category, not in the
        // message shown.
        const QString logged = log.messages("Updater").join(u'\n');
        EXPECT_TRUE(logged.contains(QString::fromLatin1(c.detail), Qt::CaseInsensitive)) << logged.toStdString();
        EXPECT_TRUE(logged.contains(c.feedUrl)) << logged.toStdString();
    }
}
