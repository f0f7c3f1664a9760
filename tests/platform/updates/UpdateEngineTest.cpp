#include "platform/updates/Appcast.h"
#include "platform/updates/UpdateInstaller.h"
#include "platform/updates/UpdateSignature.h"
#include "platform/updates/UpdateVersion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

using namespace updates;

namespace {

QByteArray item(const QString& version, const QString& extra = {}, const QString& enclosureExtra = {})
{
    const QByteArray sig = QByteArray(64, 'x').toBase64();
    return QStringLiteral(R"(<item><title>Version %1</title><lirra:version>%1</lirra:version>%2
<description>Notes for %1 &lt;b&gt;bold&lt;/b&gt;</description>
<enclosure url="https://example.invalid/%1.AppImage" length="100" type="application/vnd.appimage" lirra:releaseSignature="%3" %4/></item>)")
        .arg(version, extra, QString::fromLatin1(sig), enclosureExtra)
        .toUtf8();
}

QByteArray feed(const QByteArray& items)
{
    return R"(<?xml version="1.0"?><rss version="2.0" xmlns:lirra="https://taldrix.com/xml-namespaces/lirra-update"><channel><title>Lirra Notes</title>)"
        + items + "</channel></rss>";
}

struct Entry {
    QByteArray path;
    mode_t type = AE_IFREG;
    QByteArray content;
    QByteArray link;     // symlink target
    QByteArray hardlink; // hard link target
    int perm = 0644;
};

void writeTarGz(const QString& file, const QList<Entry>& entries)
{
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(file).constData()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.perm);
        if (!e.link.isEmpty())
            archive_entry_set_symlink(entry, e.link.constData());
        if (!e.hardlink.isEmpty())
            archive_entry_set_hardlink(entry, e.hardlink.constData());
        archive_entry_set_size(entry, e.type == AE_IFREG && e.hardlink.isEmpty() ? e.content.size() : 0);
        archive_write_header(a, entry);
        if (e.type == AE_IFREG && !e.content.isEmpty())
            archive_write_data(a, e.content.constData(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

QStringList filesUnder(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

QList<Entry> goodBundle(const QByteArray& version)
{
    return {{"./", AE_IFDIR, {}, {}, {}, 0755},
            {".lirra-notes-bundle", AE_IFREG, version},
            {"bin/", AE_IFDIR, {}, {}, {}, 0755},
            {"bin/lirra-notes", AE_IFREG, "#!/bin/sh\necho " + version + "\n", {}, {}, 0755},
            {"share/doc/README", AE_IFREG, "docs"},
            {"share/doc/readme-link", AE_IFLNK, {}, "README"},
            {"lib/current", AE_IFLNK, {}, "../share/doc"},
            // Through the link above: share/doc/.. is share, inside.
            {"lib/shared", AE_IFLNK, {}, "current/.."}};
}

} // namespace

TEST(UpdateVersion, ComparesNumberByNumber)
{
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"1.0", "1", 0}, {"2", "10", -1},
        {"0.1.0", "0.1.0", 0}, {"1.2.3.4", "1.2.3", 1}, {"007", "7", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " vs " << c.b;
    for (const char* bad : {"", "1.a", "1..2", "-1", "1.", " 1", "1.2b", "9999999999"})
        EXPECT_FALSE(compareVersions(QString::fromLatin1(bad), QStringLiteral("1")).has_value()) << bad;
}

TEST(Appcast, ParsesUsableItemsAndSkipsTheRest)
{
    const QByteArray xml = feed(item(QStringLiteral("0.2.0"), QStringLiteral("<lirra:shortVersionString>0.2</lirra:shortVersionString>"
                                                                            "<lirra:releaseNotesLink>http://insecure.invalid/notes</lirra:releaseNotesLink>"),
                                     QStringLiteral("lirra:os=\"linux\" lirra:arch=\"x86_64\""))
                                + item(QStringLiteral("not-a-version"))
                                + "<item><lirra:version>0.3.0</lirra:version><enclosure url=\"https://e.invalid/x\" length=\"10\"/></item>"
                                + item(QStringLiteral("0.4.0"), {}, QStringLiteral("length=\"-5\"")).replace("length=\"100\" ", "")
                                // Signed the old way, the file alone: its version is not bound to it.
                                + item(QStringLiteral("0.5.0")).replace("lirra:releaseSignature", "lirra:edSignature"));
    const ParseResult result = parseAppcast(xml);
    ASSERT_TRUE(std::holds_alternative<Appcast>(result)) << std::get<QString>(result).toStdString();
    const Appcast& cast = std::get<Appcast>(result);
    EXPECT_EQ(cast.title, QStringLiteral("Lirra Notes"));
    ASSERT_EQ(cast.items.size(), 1);
    EXPECT_EQ(cast.skippedItems, 4);
    const AppcastItem& first = cast.items.first();
    EXPECT_EQ(first.version, QStringLiteral("0.2.0"));
    EXPECT_EQ(first.displayVersion(), QStringLiteral("0.2"));
    // Release notes stay plain text, tags and all; a link that is not https is dropped.
    EXPECT_EQ(first.releaseNotes, QStringLiteral("Notes for 0.2.0 <b>bold</b>"));
    EXPECT_TRUE(first.releaseNotesLink.isEmpty());
    EXPECT_EQ(first.enclosure.length, 100);
    EXPECT_EQ(first.enclosure.releaseSignature.size(), 64);
    EXPECT_EQ(first.enclosure.arch, QStringLiteral("x86_64"));
}

TEST(Appcast, MalformedOrForeignDocumentsAreErrors)
{
    const QByteArray cases[] = {
        "<rss><channel><item></channel></rss>",
        "not xml at all",
        "<html><body/></html>",
        "<rss version=\"2.0\"/>",
        feed(item(QStringLiteral("1.0"))) + "<trailing>",
        "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><rss><channel><title>&b;</title></channel></rss>",
    };
    for (const QByteArray& xml : cases)
        EXPECT_TRUE(std::holds_alternative<QString>(parseAppcast(xml))) << xml.left(60).toStdString();
    QByteArray huge = feed(QByteArray(kMaxFeedBytes, ' '));
    EXPECT_EQ(std::get<QString>(parseAppcast(huge)), QStringLiteral("The update feed is too large."));
}

TEST(Appcast, SelectsTheNewestFittingBuildAndNeverAnOlderOne)
{
    auto make = [](const char* version, const char* os = "", const char* arch = "", const char* minimum = "") {
        AppcastItem i;
        i.version = QString::fromLatin1(version);
        i.enclosure.os = QString::fromLatin1(os);
        i.enclosure.arch = QString::fromLatin1(arch);
        i.minimumSystemVersion = QString::fromLatin1(minimum);
        return i;
    };
    const QList<AppcastItem> items = {make("1.9"), make("1.10"), make("1.11", "windows"), make("1.12", "linux", "aarch64"),
                                      make("1.13", "linux", "x86_64", "13"), make("0.5")};
    SelectionCriteria c;
    c.currentVersion = QStringLiteral("1.2");
    c.arch = QStringLiteral("x86_64");
    c.systemVersion = QStringLiteral("12");
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.10"));
    c.systemVersion = QStringLiteral("13");
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.13"));

    // A skipped version is left out of background checks only.
    c.skippedVersion = QStringLiteral("1.13");
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.10"));
    c.userInitiated = true;
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.13"));

    // Running a newer beta than any release: nothing is offered, never a downgrade.
    c.currentVersion = QStringLiteral("2.0.1");
    EXPECT_FALSE(selectUpdate(items, c).has_value());
    c.currentVersion = QStringLiteral("1.13");
    EXPECT_FALSE(selectUpdate(items, c).has_value());
}

TEST(UrlPolicy, HttpsOnlyUnlessATestAllowsLoopback)
{
    UrlPolicy production;
    UrlPolicy test{true};
    struct Case { const char* url; bool production; bool test; };
    const Case cases[] = {
        {"https://taldrix.com/x", true, true},   {"http://taldrix.com/x", false, false},
        {"http://127.0.0.1:8080/x", false, true}, {"http://[::1]:80/x", false, true},
        {"http://localhost/x", false, false},    {"file:///etc/passwd", false, false},
        {"ftp://taldrix.com/x", false, false},   {"https:///nohost", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(production.accepts(QUrl(QString::fromLatin1(c.url))), c.production) << c.url;
        EXPECT_EQ(test.accepts(QUrl(QString::fromLatin1(c.url))), c.test) << c.url;
    }
}

TEST(UpdateSignature, OnlyTheFileSignedByOurKeyAsThisVersionVerifies)
{
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES], otherSk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    crypto_sign_keypair(otherPk, otherSk);
    const QByteArray key(reinterpret_cast<char*>(pk), sizeof pk);
    const QByteArray otherKey(reinterpret_cast<char*>(otherPk), sizeof otherPk);

    QTemporaryDir dir;
    // Larger than one read, so that the hash is built from pieces.
    const QByteArray data = QByteArray(3 * 1024 * 1024 + 17, 'u') + "end";
    const auto signAs = [&](const QString& version, const QByteArray& bytes) {
        QByteArray sha(crypto_hash_sha512_BYTES, 0);
        crypto_hash_sha512(reinterpret_cast<unsigned char*>(sha.data()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                           bytes.size());
        const QByteArray statement = releaseStatement(version, bytes.size(), sha);
        QByteArray sig(64, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(statement.constData()), statement.size(), sk);
        return sig;
    };
    const QString file = dir.filePath(QStringLiteral("update"));
    auto write = [&](const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(data);
    const QByteArray sig = signAs(QStringLiteral("0.2.0"), data);
    EXPECT_TRUE(verifyRelease(file, QStringLiteral("0.2.0"), sig, key));
    // The statement is the documented text, byte for byte.
    QByteArray sha;
    qint64 length = 0;
    ASSERT_TRUE(hashFile(file, &sha, &length));
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(releaseStatement(QStringLiteral("0.2.0"), length, sha),
              "lirra-notes update\nversion 0.2.0\nlength " + QByteArray::number(data.size()) + "\nsha512 " + sha.toHex() + "\n");

    // The same signed file offered as any other version does not verify: an old build cannot be
    // passed off as a newer one.
    for (const char* other : {"99.0", "0.2", "0.2.0.0", "0.2.1", " 0.2.0"})
        EXPECT_FALSE(verifyRelease(file, QString::fromLatin1(other), sig, key)) << other;
    EXPECT_FALSE(verifyRelease(file, QStringLiteral("0.2.0"), sig, otherKey));
    EXPECT_FALSE(verifyRelease(file, QStringLiteral("0.2.0"), sig.left(63), key));
    EXPECT_FALSE(verifyRelease(file, QStringLiteral("0.2.0"), sig, key.left(31)));
    EXPECT_FALSE(verifyRelease(dir.filePath(QStringLiteral("missing")), QStringLiteral("0.2.0"), sig, key));
    // A signature of the file alone (the old scheme) is not a release signature.
    QByteArray fileOnly(64, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(fileOnly.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), data.size(), sk);
    EXPECT_FALSE(verifyRelease(file, QStringLiteral("0.2.0"), fileOnly, key));
    QByteArray tampered = data;
    tampered[1000] = 'v';
    write(tampered);
    EXPECT_FALSE(verifyRelease(file, QStringLiteral("0.2.0"), sig, key));
    write(data.left(data.size() - 1));
    EXPECT_FALSE(verifyRelease(file, QStringLiteral("0.2.0"), sig, key));
}

TEST(UpdateInstaller, EveryUnsafeArchiveIsRefusedWhole)
{
    struct Case { const char* what; QList<Entry> entries; };
    const QList<Case> cases = {
        {"absolute path", {{"bin/ok", AE_IFREG, "x"}, {"/tmp/lirra-escape", AE_IFREG, "evil"}}},
        {"dot-dot", {{"bin/ok", AE_IFREG, "x"}, {"../lirra-escape", AE_IFREG, "evil"}}},
        {"inner dot-dot", {{"a/../../lirra-escape", AE_IFREG, "evil"}}},
        {"absolute symlink", {{"etc", AE_IFLNK, {}, "/etc"}}},
        {"escaping symlink", {{"a/b/up", AE_IFLNK, {}, "../../../outside"}}},
        {"link then write through it", {{"out", AE_IFLNK, {}, "../"}, {"out/lirra-escape", AE_IFREG, "evil"}}},
        {"escaping hard link", {{"h", AE_IFREG, {}, {}, "../../etc/passwd"}}},
        // Links judged by where they lead once unpacked, not by their text.
        {"link chain through an earlier link", {{"d/e/up", AE_IFLNK, {}, "../.."}, {"x", AE_IFLNK, {}, "d/e/up/.."}}},
        {"link that a later link sends outside",
         {{"a", AE_IFLNK, {}, "b/.."}, {"d/e/up", AE_IFLNK, {}, "../.."}, {"b", AE_IFLNK, {}, "d/e/up"}}},
        {"link loop", {{"a", AE_IFLNK, {}, "b"}, {"b", AE_IFLNK, {}, "a"}}},
        {"file written through an inner link",
         {{"share/doc/README", AE_IFREG, "docs"}, {"docs", AE_IFLNK, {}, "share/doc"}, {"docs/evil", AE_IFREG, "evil"}}},
        {"entry that appears twice", {{"bin/lirra-notes", AE_IFREG, "x"}, {"bin/lirra-notes", AE_IFLNK, {}, "../share"}}},
        {"hard link to a link", {{"share/README", AE_IFREG, "x"}, {"l", AE_IFLNK, {}, "share/README"}, {"h", AE_IFREG, {}, {}, "l"}}},
        {"hard link through a link",
         {{"share/doc/README", AE_IFREG, "x"}, {"s", AE_IFLNK, {}, "share"}, {"h", AE_IFREG, {}, {}, "s/doc/README"}}},
        {"device", {{"dev", AE_IFCHR}}},
        {"fifo", {{"pipe", AE_IFIFO}}},
    };
    QTemporaryDir root;
    for (const Case& c : cases) {
        const QString archive = root.filePath(QStringLiteral("case.tar.gz"));
        writeTarGz(archive, c.entries);
        const QString dest = root.filePath(QStringLiteral("box/dest"));
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        QString error;
        EXPECT_FALSE(extractArchive(archive, dest, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(filesUnder(dest).isEmpty()) << c.what;
        EXPECT_EQ(filesUnder(root.filePath(QStringLiteral("box"))), QStringList{QStringLiteral("dest")}) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/lirra-escape"))) << c.what;
    }
    // A damaged archive is refused too.
    const QString broken = root.filePath(QStringLiteral("broken.tar.gz"));
    writeTarGz(broken, goodBundle("2"));
    QFile f(broken);
    ASSERT_TRUE(f.resize(f.size() / 2));
    QString error;
    EXPECT_FALSE(extractArchive(broken, root.filePath(QStringLiteral("box/dest")), &error));
}

TEST(UpdateInstaller, ABundleIsSwappedInWholeAndAnAppImageRenamedOver)
{
    QTemporaryDir root;
    const QString bundle = root.filePath(QStringLiteral("Lirra Notes"));
    QDir().mkpath(bundle + QStringLiteral("/bin"));
    QFile::copy(QStringLiteral("/bin/true"), bundle + QStringLiteral("/bin/lirra-notes"));
    QFile marker(bundle + QStringLiteral("/.lirra-notes-bundle"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("1");
    marker.close();
    QFile old(bundle + QStringLiteral("/old-only"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    const InstallTarget target = detectInstallTarget({}, bundle + QStringLiteral("/bin/lirra-notes"), false);
    EXPECT_EQ(target.kind, InstallKind::Directory);
    EXPECT_EQ(target.path, QFileInfo(bundle).canonicalFilePath());

    const QString archive = root.filePath(QStringLiteral("update.tar.gz"));
    writeTarGz(archive, goodBundle("2"));
    const InstallResult r = installBundle(archive, target.path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/old-only")));
    QFile m(bundle + QStringLiteral("/.lirra-notes-bundle"));
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(m.readAll(), QByteArray("2"));
    EXPECT_TRUE(QFileInfo(r.executable).isExecutable());
    EXPECT_EQ(QFileInfo(bundle + QStringLiteral("/share/doc/readme-link")).symLinkTarget(),
              QFileInfo(bundle + QStringLiteral("/share/doc/README")).absoluteFilePath());
    // Nothing but the app is left beside it.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Lirra Notes"), QStringLiteral("update.tar.gz")}));

    // An archive without the app, or one with a link that leads out, is refused, the installed
    // copy stays and nothing of the archive is left beside it.
    writeTarGz(archive, {{"readme", AE_IFREG, "no app"}});
    EXPECT_FALSE(installBundle(archive, target.path).ok);
    QList<Entry> escaping = goodBundle("3");
    escaping << Entry{"d/e/up", AE_IFLNK, {}, "../.."} << Entry{"x", AE_IFLNK, {}, "d/e/up/.."};
    writeTarGz(archive, escaping);
    EXPECT_FALSE(installBundle(archive, target.path).ok);
    EXPECT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/bin/lirra-notes")));
    QFile stillTwo(bundle + QStringLiteral("/.lirra-notes-bundle"));
    ASSERT_TRUE(stillTwo.open(QIODevice::ReadOnly));
    EXPECT_EQ(stillTwo.readAll(), QByteArray("2"));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Lirra Notes"), QStringLiteral("update.tar.gz")}));

    // The release archive unpacks into a folder of its own: that folder becomes the copy.
    QList<Entry> release;
    for (Entry e : goodBundle("4")) {
        e.path = "lirra-notes-4-linux-x86_64/" + (e.path == "./" ? QByteArray() : e.path);
        release << e;
    }
    writeTarGz(archive, release);
    const InstallResult fromRelease = installBundle(archive, target.path);
    ASSERT_TRUE(fromRelease.ok) << fromRelease.error.toStdString();
    QFile marker4(bundle + QStringLiteral("/.lirra-notes-bundle"));
    ASSERT_TRUE(marker4.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker4.readAll(), QByteArray("4"));
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/lirra-notes-4-linux-x86_64")));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Lirra Notes"), QStringLiteral("update.tar.gz")}));

    // An AppImage: the new file, downloaded beside it, is renamed over it, executable.
    const QString appImage = root.filePath(QStringLiteral("Lirra_Notes.AppImage"));
    const QString downloaded = root.filePath(QStringLiteral(".Lirra_Notes.AppImage.update"));
    for (const auto& [path, text] : {std::pair{appImage, QByteArray("old")}, std::pair{downloaded, QByteArray("new")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    EXPECT_EQ(detectInstallTarget(appImage, QStringLiteral("/tmp/.mount_x/AppRun"), false).kind, InstallKind::AppImage);
    ASSERT_TRUE(installAppImage(downloaded, appImage).ok);
    QFile a(appImage);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(appImage).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(downloaded));
}

TEST(UpdateInstaller, CopiesThatCannotReplaceThemselvesOnlyNotifyAndSayWhy)
{
    QTemporaryDir root;
    // The Debian package's copy, where the package puts the app.
    const QString packaged = root.filePath(QStringLiteral("usr/bin/lirra-notes"));
    QDir().mkpath(QFileInfo(packaged).absolutePath());
    QFile::copy(QStringLiteral("/bin/true"), packaged);
    const InstallTarget deb = detectInstallTarget({}, packaged, false, packaged);
    EXPECT_EQ(deb.kind, InstallKind::NotifyOnly);
    EXPECT_EQ(deb.reason, NotifyReason::PackageManager);
    // A copy of it anywhere else cannot replace itself either, but is no package's.
    const QString copied = root.filePath(QStringLiteral("usr/local/bin/lirra-notes"));
    QDir().mkpath(QFileInfo(copied).absolutePath());
    QFile::copy(QStringLiteral("/bin/true"), copied);
    EXPECT_EQ(detectInstallTarget({}, copied, false, packaged).reason, NotifyReason::NotABundle);
    const InstallTarget flatpak = detectInstallTarget(QStringLiteral("/x.AppImage"), {}, true, packaged);
    EXPECT_EQ(flatpak.kind, InstallKind::NotifyOnly);
    EXPECT_EQ(flatpak.reason, NotifyReason::Flatpak);
    EXPECT_EQ(detectInstallTarget(QStringLiteral("/nonexistent/x.AppImage"), {}, false, packaged).reason, NotifyReason::ReadOnly);
    QDir().mkpath(root.filePath(QStringLiteral("build/src/app")));
    const InstallTarget buildTree = detectInstallTarget({}, root.filePath(QStringLiteral("build/src/app/lirra-notes")), false, packaged);
    EXPECT_EQ(buildTree.kind, InstallKind::NotifyOnly);
    EXPECT_EQ(buildTree.reason, NotifyReason::NotABundle);
}
