#include "platform/foundation/FolderAccess.h"
#include "platform/updates/Appcast.h"
#include "platform/updates/UpdateInstaller.h"
#include "platform/updates/UpdateSignature.h"
#include "platform/updates/UpdateVersion.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sodium.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace updates;

namespace {

QByteArray item(const QString& version, const QString& extra = {}, const QString& enclosureExtra = {},
               const QString& build = QStringLiteral(R"(lirra:kind="appimage" lirra:arch="x86_64")"))
{
    const QByteArray sig = QByteArray(64, 'x').toBase64();
    return QStringLiteral(R"(<item><title>Version %1</title><lirra:version>%1</lirra:version>%2
<description>Notes for %1 &lt;b&gt;bold&lt;/b&gt;</description>
<enclosure url="https://example.invalid/%1.AppImage" length="100" type="application/vnd.appimage" lirra:buildSignature="%3" %4 %5/></item>)")
        .arg(version, extra, QString::fromLatin1(sig), build, enclosureExtra)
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

QByteArray sha512Of(const QString& file)
{
    QByteArray sha;
    qint64 length = 0;
    EXPECT_TRUE(hashFile(file, &sha, &length)) << file.toStdString();
    return sha;
}

// Unpacks the archive file at `path` as the installer does, its bytes being the ones verified.
bool extract(const QString& path, const QString& destination, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return extractArchive(file.handle(), sha512Of(path), destination, error);
}

// A download of `bytes` staged beside `besideFolder` and sealed, as the updater leaves it once
// verified; its SHA-512 in `sha512`.
std::unique_ptr<StagedDownload> staged(const QString& besideFolder, const QByteArray& bytes, QByteArray* sha512)
{
    QString error;
    auto download = StagedDownload::create(besideFolder, &error);
    EXPECT_NE(download, nullptr) << error.toStdString();
    if (!download)
        return nullptr;
    EXPECT_TRUE(download->append(bytes));
    qint64 length = 0;
    EXPECT_TRUE(download->seal(sha512, &length));
    EXPECT_EQ(length, bytes.size());
    return download;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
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
                                     QStringLiteral("lirra:os=\"linux\""))
                                + item(QStringLiteral("not-a-version"))
                                + "<item><lirra:version>0.3.0</lirra:version><enclosure url=\"https://e.invalid/x\" length=\"10\"/></item>"
                                + item(QStringLiteral("0.4.0"), {}, QStringLiteral("length=\"-5\"")).replace("length=\"100\" ", "")
                                // Signed the old ways, the file alone or with its version only: the
                                // processor and the kind of copy are not bound to it.
                                + item(QStringLiteral("0.5.0")).replace("lirra:buildSignature", "lirra:edSignature")
                                + item(QStringLiteral("0.5.1")).replace("lirra:buildSignature", "lirra:releaseSignature")
                                // Without the kind or the processor, or with ones not known.
                                + item(QStringLiteral("0.6.0"), {}, {}, QStringLiteral(R"(lirra:arch="x86_64")"))
                                + item(QStringLiteral("0.6.1"), {}, {}, QStringLiteral(R"(lirra:kind="folder")"))
                                + item(QStringLiteral("0.6.2"), {}, {}, QStringLiteral(R"(lirra:kind="deb" lirra:arch="x86_64")"))
                                + item(QStringLiteral("0.6.3"), {}, {}, QStringLiteral(R"(lirra:kind="folder" lirra:arch="x86 64")"))
                                + item(QStringLiteral("0.7.0"), {}, {}, QStringLiteral(R"(lirra:kind="folder" lirra:arch="aarch64")")));
    const ParseResult result = parseAppcast(xml);
    ASSERT_TRUE(std::holds_alternative<Appcast>(result)) << std::get<QString>(result).toStdString();
    const Appcast& cast = std::get<Appcast>(result);
    EXPECT_EQ(cast.title, QStringLiteral("Lirra Notes"));
    ASSERT_EQ(cast.items.size(), 2);
    EXPECT_EQ(cast.skippedItems, 9);
    EXPECT_EQ(cast.items.last().enclosure.kind, QStringLiteral("folder"));
    EXPECT_EQ(cast.items.last().enclosure.arch, QStringLiteral("aarch64"));
    const AppcastItem& first = cast.items.first();
    EXPECT_EQ(first.version, QStringLiteral("0.2.0"));
    EXPECT_EQ(first.displayVersion(), QStringLiteral("0.2"));
    // Release notes stay plain text, tags and all; a link that is not https is dropped.
    EXPECT_EQ(first.releaseNotes, QStringLiteral("Notes for 0.2.0 <b>bold</b>"));
    EXPECT_TRUE(first.releaseNotesLink.isEmpty());
    EXPECT_EQ(first.enclosure.length, 100);
    EXPECT_EQ(first.enclosure.signature.size(), 64);
    EXPECT_EQ(first.enclosure.arch, QStringLiteral("x86_64"));
    EXPECT_EQ(first.enclosure.kind, QStringLiteral("appimage"));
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
    auto make = [](const char* version, const char* os = "", const char* arch = "x86_64", const char* minimum = "",
                   const char* kind = "appimage") {
        AppcastItem i;
        i.version = QString::fromLatin1(version);
        i.enclosure.os = QString::fromLatin1(os);
        i.enclosure.arch = QString::fromLatin1(arch);
        i.enclosure.kind = QString::fromLatin1(kind);
        i.minimumSystemVersion = QString::fromLatin1(minimum);
        return i;
    };
    const QList<AppcastItem> items = {make("1.9"), make("1.10"), make("1.11", "windows"), make("1.12", "linux", "aarch64"),
                                      make("1.13", "linux", "x86_64", "13"), make("0.5"),
                                      make("1.14", "linux", "x86_64", "", "folder")};
    SelectionCriteria c;
    c.currentVersion = QStringLiteral("1.2");
    c.arch = QStringLiteral("x86_64");
    c.kind = QStringLiteral("appimage");
    c.systemVersion = QStringLiteral("12");
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.10"));
    // Only builds for this processor and this kind of copy; a copy that only tells about new
    // versions hears of either kind.
    c.arch = QStringLiteral("aarch64");
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.12"));
    c.arch = QStringLiteral("riscv64");
    EXPECT_FALSE(selectUpdate(items, c).has_value());
    c.arch = QStringLiteral("x86_64");
    c.kind = QStringLiteral("folder");
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.14"));
    c.kind.clear();
    EXPECT_EQ(selectUpdate(items, c)->version, QStringLiteral("1.14"));
    c.kind = QStringLiteral("appimage");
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

TEST(UpdateSignature, OnlyTheFileSignedByOurKeyForThisVersionKindAndProcessorVerifies)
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
    const auto signText = [&](const QByteArray& statement) {
        QByteArray sig(64, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(statement.constData()), statement.size(), sk);
        return sig;
    };
    QByteArray dataSha(crypto_hash_sha512_BYTES, 0);
    crypto_hash_sha512(reinterpret_cast<unsigned char*>(dataSha.data()), reinterpret_cast<const unsigned char*>(data.constData()),
                       data.size());
    const ReleaseClaim claim{QStringLiteral("0.2.0"), QStringLiteral("folder"), QStringLiteral("x86_64")};
    const QString file = dir.filePath(QStringLiteral("update"));
    writeAll(file, data);
    const QByteArray sig = signText(releaseStatement(claim, data.size(), dataSha));
    EXPECT_TRUE(verifyRelease(file, claim, sig, key));
    // The statement is the documented text, byte for byte.
    QByteArray sha;
    qint64 length = 0;
    ASSERT_TRUE(hashFile(file, &sha, &length));
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(sha, dataSha);
    EXPECT_EQ(releaseStatement(claim, length, sha), "lirra-notes update\nversion 0.2.0\nkind folder\narch x86_64\nlength "
                                                        + QByteArray::number(data.size()) + "\nsha512 " + sha.toHex() + "\n");
    // The same through an open descriptor, whose offset stays where it was.
    QFile open(file);
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));
    ASSERT_TRUE(open.seek(10));
    QByteArray viaDescriptor;
    ASSERT_TRUE(hashDescriptor(open.handle(), &viaDescriptor, &length));
    EXPECT_EQ(viaDescriptor, dataSha);
    EXPECT_EQ(::lseek(open.handle(), 0, SEEK_CUR), 10);

    // The same signed file claimed as any other version, kind of copy or processor does not
    // verify: an old build cannot be passed off as a newer one, nor a build for another
    // processor or kind of copy as one for this copy.
    struct Other { const char* version; const char* kind; const char* arch; };
    const Other others[] = {{"99.0", "folder", "x86_64"}, {"0.2", "folder", "x86_64"},   {"0.2.0.0", "folder", "x86_64"},
                            {"0.2.1", "folder", "x86_64"}, {" 0.2.0", "folder", "x86_64"}, {"0.2.0", "appimage", "x86_64"},
                            {"0.2.0", "folder", "aarch64"}, {"0.2.0", "folder", "x86_64 "}, {"0.2.0", "", "x86_64"},
                            {"0.2.0", "folder", ""},        {"", "folder", "x86_64"}};
    for (const Other& o : others)
        EXPECT_FALSE(verifyRelease(file, {QString::fromLatin1(o.version), QString::fromLatin1(o.kind), QString::fromLatin1(o.arch)},
                                   sig, key))
            << o.version << " " << o.kind << " " << o.arch;
    EXPECT_FALSE(verifyRelease(file, claim, sig, otherKey));
    EXPECT_FALSE(verifyRelease(file, claim, sig.left(63), key));
    EXPECT_FALSE(verifyRelease(file, claim, sig, key.left(31)));
    EXPECT_FALSE(verifyRelease(dir.filePath(QStringLiteral("missing")), claim, sig, key));
    // Signatures of the older schemes: the file alone, and the version with the file (which
    // binds neither the processor nor the kind of copy).
    EXPECT_FALSE(verifyRelease(file, claim, signText(data), key));
    EXPECT_FALSE(verifyRelease(file, claim,
                               signText("lirra-notes update\nversion 0.2.0\nlength " + QByteArray::number(data.size())
                                        + "\nsha512 " + dataSha.toHex() + "\n"),
                               key));
    // A claim that would add lines to the statement is never verified.
    EXPECT_FALSE(verifyStatement({QStringLiteral("0.2.0\narch x86_64"), QStringLiteral("folder"), QStringLiteral("x86_64")},
                                 data.size(), dataSha, sig, key));
    QByteArray tampered = data;
    tampered[1000] = 'v';
    writeAll(file, tampered);
    EXPECT_FALSE(verifyRelease(file, claim, sig, key));
    writeAll(file, data.left(data.size() - 1));
    EXPECT_FALSE(verifyRelease(file, claim, sig, key));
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
        EXPECT_FALSE(extract(archive, dest, &error)) << c.what;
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
    EXPECT_FALSE(extract(broken, root.filePath(QStringLiteral("box/dest")), &error));

    // A good archive whose bytes are not the ones verified is not unpacked at all.
    const QString good = root.filePath(QStringLiteral("good.tar.gz"));
    writeTarGz(good, goodBundle("2"));
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QString dest = root.filePath(QStringLiteral("box/dest"));
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    EXPECT_FALSE(extractArchive(goodFile.handle(), QByteArray(64, 'x'), dest, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("changed after it was verified"))) << error.toStdString();
    EXPECT_TRUE(filesUnder(dest).isEmpty());
    EXPECT_TRUE(extractArchive(goodFile.handle(), sha512Of(good), dest, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/bin/lirra-notes")));
}

TEST(UpdateInstaller, ABundleIsSwappedInWholeAndAnAppImageRenamedOver)
{
    QTemporaryDir root;
    const QString bundle = root.filePath(QStringLiteral("Lirra Notes"));
    QDir().mkpath(bundle + QStringLiteral("/bin"));
    QFile::copy(QStringLiteral("/bin/true"), bundle + QStringLiteral("/bin/lirra-notes"));
    writeAll(bundle + QStringLiteral("/.lirra-notes-bundle"), "1");
    writeAll(bundle + QStringLiteral("/old-only"), {});
    const auto beside = [&] {
        return QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };

    const InstallTarget target = detectInstallTarget({}, bundle + QStringLiteral("/bin/lirra-notes"), false);
    EXPECT_EQ(target.kind, InstallKind::Directory);
    EXPECT_EQ(target.path, QFileInfo(bundle).canonicalFilePath());

    // Archives are downloaded into a private folder beside the copy, and unpacked there.
    const QString archive = root.filePath(QStringLiteral("update.tar.gz"));
    QByteArray sha;
    const auto stage = [&](const QList<Entry>& entries) {
        writeTarGz(archive, entries);
        auto download = staged(root.path(), readAll(archive), &sha);
        QFile::remove(archive);
        return download;
    };
    auto download = stage(goodBundle("2"));
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(QFileInfo(download->folder()).permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther),
              QFileDevice::Permissions());
    const InstallResult r = installBundle(*download, sha, target.path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    download.reset();
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/old-only")));
    EXPECT_EQ(readAll(bundle + QStringLiteral("/.lirra-notes-bundle")), QByteArray("2"));
    EXPECT_TRUE(QFileInfo(r.executable).isExecutable());
    EXPECT_EQ(QFileInfo(bundle + QStringLiteral("/share/doc/readme-link")).symLinkTarget(),
              QFileInfo(bundle + QStringLiteral("/share/doc/README")).absoluteFilePath());
    // Nothing but the app is left beside it.
    EXPECT_EQ(beside(), QStringList{QStringLiteral("Lirra Notes")});

    // An archive without the app, or one with a link that leads out, is refused, the installed
    // copy stays and nothing of the archive is left beside it.
    download = stage({{"readme", AE_IFREG, "no app"}});
    EXPECT_FALSE(installBundle(*download, sha, target.path).ok);
    download.reset();
    QList<Entry> escaping = goodBundle("3");
    escaping << Entry{"d/e/up", AE_IFLNK, {}, "../.."} << Entry{"x", AE_IFLNK, {}, "d/e/up/.."};
    download = stage(escaping);
    EXPECT_FALSE(installBundle(*download, sha, target.path).ok);
    download.reset();
    EXPECT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/bin/lirra-notes")));
    EXPECT_EQ(readAll(bundle + QStringLiteral("/.lirra-notes-bundle")), QByteArray("2"));
    EXPECT_EQ(beside(), QStringList{QStringLiteral("Lirra Notes")});

    // The release archive unpacks into a folder of its own: that folder becomes the copy.
    QList<Entry> release;
    for (Entry e : goodBundle("4")) {
        e.path = "lirra-notes-4-linux-x86_64/" + (e.path == "./" ? QByteArray() : e.path);
        release << e;
    }
    download = stage(release);
    const InstallResult fromRelease = installBundle(*download, sha, target.path);
    ASSERT_TRUE(fromRelease.ok) << fromRelease.error.toStdString();
    download.reset();
    EXPECT_EQ(readAll(bundle + QStringLiteral("/.lirra-notes-bundle")), QByteArray("4"));
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/lirra-notes-4-linux-x86_64")));
    EXPECT_EQ(beside(), QStringList{QStringLiteral("Lirra Notes")});

    // An AppImage: the new file, downloaded beside it, is renamed over it, executable.
    const QString appImage = root.filePath(QStringLiteral("Lirra_Notes.AppImage"));
    writeAll(appImage, "old");
    EXPECT_EQ(detectInstallTarget(appImage, QStringLiteral("/tmp/.mount_x/AppRun"), false).kind, InstallKind::AppImage);
    download = staged(root.path(), "new", &sha);
    ASSERT_TRUE(installAppImage(*download, sha, appImage).ok);
    download.reset();
    EXPECT_EQ(readAll(appImage), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(appImage).isExecutable());
    EXPECT_EQ(beside(), (QStringList{QStringLiteral("Lirra Notes"), QStringLiteral("Lirra_Notes.AppImage")}));
}

// Once verified, the download is what gets installed or nothing is: a file renamed over it, or
// its bytes changed, is refused before anything is put in place.
TEST(UpdateInstaller, ADownloadChangedAfterItWasVerifiedIsNeverInstalled)
{
    QTemporaryDir root;
    const QString bundle = root.filePath(QStringLiteral("Lirra Notes"));
    writeAll(bundle + QStringLiteral("/.lirra-notes-bundle"), "1");
    writeAll(bundle + QStringLiteral("/bin/lirra-notes"), "old");
    const QString appImage = root.filePath(QStringLiteral("Lirra_Notes.AppImage"));
    writeAll(appImage, "old");
    const QString archive = root.filePath(QStringLiteral("good.tar.gz"));
    const QString planted = root.filePath(QStringLiteral("planted.tar.gz"));
    writeTarGz(archive, goodBundle("2"));
    QList<Entry> evil = goodBundle("evil");
    writeTarGz(planted, evil);

    struct Case {
        const char* what;
        bool appImage;
        std::function<void(StagedDownload&)> change;
    };
    const QList<Case> cases = {
        {"another file renamed over the download", false, [&](StagedDownload& d) {
             ASSERT_TRUE(QFile::copy(planted, root.filePath(QStringLiteral("p"))));
             ASSERT_EQ(::rename(QFile::encodeName(root.filePath(QStringLiteral("p"))).constData(),
                                QFile::encodeName(d.filePath()).constData()), 0);
         }},
        {"the download's bytes rewritten", false, [&](StagedDownload& d) {
             const QByteArray bytes = readAll(planted);
             ASSERT_EQ(::pwrite(d.descriptor(), bytes.constData(), bytes.size(), 0), bytes.size());
             ASSERT_EQ(::ftruncate(d.descriptor(), bytes.size()), 0);
         }},
        {"an AppImage renamed over the download", true, [&](StagedDownload& d) {
             writeAll(root.filePath(QStringLiteral("p")), "planted");
             ASSERT_EQ(::rename(QFile::encodeName(root.filePath(QStringLiteral("p"))).constData(),
                                QFile::encodeName(d.filePath()).constData()), 0);
         }},
        {"an AppImage's bytes rewritten in place", true, [&](StagedDownload& d) {
             ASSERT_EQ(::pwrite(d.descriptor(), "NEW", 3, 0), 3);
         }},
        {"a private folder opened to others", true, [&](StagedDownload& d) {
             ASSERT_EQ(::chmod(QFile::encodeName(d.folder()).constData(), 0777), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray sha;
        auto download = staged(root.path(), c.appImage ? QByteArray("new") : readAll(archive), &sha);
        ASSERT_NE(download, nullptr);
        c.change(*download);
        const InstallResult result = c.appImage ? installAppImage(*download, sha, appImage) : installBundle(*download, sha, bundle);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(QStringLiteral("changed after it was verified"))) << result.error.toStdString();
        download.reset();
        EXPECT_EQ(readAll(appImage), QByteArray("old"));
        EXPECT_EQ(readAll(bundle + QStringLiteral("/.lirra-notes-bundle")), QByteArray("1"));
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u','),
                  QStringLiteral("good.tar.gz,Lirra Notes,Lirra_Notes.AppImage,planted.tar.gz"));
    }
}

// What a copy killed while its update was staged (downloading, or waiting for a meeting to end)
// left beside it goes the next time: at start (removeStaleStagedDownloads) and before a download
// (StagedDownload::create), under the staging lock. Only this user's folders under the staging
// name go, never through a link, and never the folder of an update still under way.
TEST(UpdateInstaller, OnlyTheFoldersOfUpdatesNoLongerUnderWayAreRemoved)
{
    QTemporaryDir root;
    const QString apps = root.filePath(QStringLiteral("apps"));
    writeAll(apps + QStringLiteral("/Lirra_Notes.AppImage"), "old");
    const QString outside = root.filePath(QStringLiteral("outside"));
    writeAll(outside + QStringLiteral("/keep.txt"), "keep");
    const auto beside = [&] {
        QStringList names = QDir(apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    };
    // Nothing to clear: nothing is made beside the copy, not even the lock file.
    EXPECT_EQ(removeStaleStagedDownloads(apps), 0);
    EXPECT_EQ(beside(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});

    // An update under way in this copy.
    QByteArray sha;
    auto live = staged(apps, "new", &sha);
    ASSERT_NE(live, nullptr);
    const QString liveName = QFileInfo(live->folder()).fileName();
    // What killed updates left: a download, and one with the copy unpacked from it (a link in it
    // leading out of it).
    writeAll(apps + QStringLiteral("/.lirra-notes-update-Ab12Cd/update"), QByteArray(1 << 20, 'u'));
    writeAll(apps + QStringLiteral("/.lirra-notes-update-zz99ZZ/unpacked/Lirra Notes/bin/lirra-notes"), "old");
    ASSERT_TRUE(QFile::link(outside, apps + QStringLiteral("/.lirra-notes-update-zz99ZZ/unpacked/Lirra Notes/out")));
    // Not such a folder: a link of that name, a file, other names, and another user's folder.
    ASSERT_TRUE(QFile::link(outside, apps + QStringLiteral("/.lirra-notes-update-Link01")));
    writeAll(apps + QStringLiteral("/.lirra-notes-update-File01"), "file");
    QStringList kept = {QStringLiteral(".lirra-notes-update-Link01"), QStringLiteral(".lirra-notes-update-File01"),
                        QStringLiteral(".lirra-notes-update-Ab12C"), QStringLiteral(".lirra-notes-update-Ab12Cd7"),
                        QStringLiteral(".lirra-notes-update-Ab.2Cd"), QStringLiteral("lirra-notes-update-Ab12Cd"),
                        QStringLiteral("Lirra_Notes.AppImage")};
    for (const char* name : {".lirra-notes-update-Ab12C", ".lirra-notes-update-Ab12Cd7", ".lirra-notes-update-Ab.2Cd",
                             "lirra-notes-update-Ab12Cd"})
        writeAll(apps + u'/' + QString::fromLatin1(name) + QStringLiteral("/update"), "not one");
    if (::geteuid() == 0) {
        const QString theirs = apps + QStringLiteral("/.lirra-notes-update-Thrs01");
        writeAll(theirs + QStringLiteral("/update"), "theirs");
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        kept << QStringLiteral(".lirra-notes-update-Thrs01");
    }
    const QStringList planted = beside();

    // While the update is under way nothing goes, and no second one is staged here.
    EXPECT_EQ(removeStaleStagedDownloads(apps), 0);
    EXPECT_EQ(beside(), planted);
    QString error;
    EXPECT_EQ(StagedDownload::create(apps, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("Another copy of Lirra Notes is installing an update"))) << error.toStdString();
    EXPECT_TRUE(planted.contains(liveName));
    live.reset();

    // The next download clears them first.
    auto next = staged(apps, "newer", &sha);
    ASSERT_NE(next, nullptr);
    QStringList expected = kept;
    expected << QFileInfo(next->folder()).fileName() << QString::fromLatin1(kStagingLockName);
    expected.sort();
    EXPECT_EQ(beside(), expected);
    next.reset();
    kept.sort();
    EXPECT_EQ(beside(), kept);
    EXPECT_TRUE(QFileInfo(apps + QStringLiteral("/.lirra-notes-update-Link01")).isSymLink());
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("keep.txt")});

    // At start, the same.
    writeAll(apps + QStringLiteral("/.lirra-notes-update-Ab12Cd/update"), QByteArray(1 << 20, 'u'));
    EXPECT_EQ(removeStaleStagedDownloads(apps), 1);
    EXPECT_EQ(beside(), kept);
}

// What else a killed or older copy can leave beside the copy stops no clean-up and no download:
// a named pipe as the staging lock's file (moved aside, kept), and a folder in a staging folder
// that its owner may not read or enter (opened up to its owner, through its own descriptor).
// The clean-up runs as the user who owns them: as root, as another user, since root reads any
// folder whatever its mode.
TEST(UpdateInstaller, APipeAtTheLocksNameOrAnUnreadableFolderStopsNoCleanUp)
{
    QTemporaryDir root;
    const QString apps = root.filePath(QStringLiteral("apps"));
    writeAll(apps + QStringLiteral("/Lirra_Notes.AppImage"), "old");
    const QString staging = apps + QStringLiteral("/.lirra-notes-update-Ab12Cd");
    writeAll(staging + QStringLiteral("/unpacked/Lirra Notes/bin/lirra-notes"), "old");
    writeAll(staging + QStringLiteral("/unpacked/Lirra Notes/share/deep/file"), "x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(apps + u'/' + QLatin1String(kStagingLockName)).constData(), 0600), 0);
    for (const QString& folder : {staging + QStringLiteral("/unpacked/Lirra Notes/share/deep"), staging + QStringLiteral("/unpacked")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0), 0);

    const auto cleanUp = [&] { return removeStaleStagedDownloads(apps); };
    int removed = -1;
    if (::geteuid() == 0) {
        // Everything the other user's: the folders beside the copy, and the way to them.
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), apps});
        ASSERT_TRUE(chown.waitForFinished(30000));
        ASSERT_EQ(chown.exitCode(), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(100);
            ::_exit(cleanUp());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        removed = WEXITSTATUS(status);
    } else {
        removed = cleanUp();
    }
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(QFileInfo::exists(staging));
    QStringList left = QDir(apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    ASSERT_EQ(left.size(), 2) << left.join(u',').toStdString();
    EXPECT_EQ(left.at(0).left(int(std::strlen(kStagingLockName)) + 11), QString::fromLatin1(kStagingLockName) + QStringLiteral(".set-aside-"));
    EXPECT_EQ(left.at(1), QStringLiteral("Lirra_Notes.AppImage"));

    // A download goes on over a pipe there too.
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(apps).constData(), 0, 0), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(apps + u'/' + QLatin1String(kStagingLockName)).constData(), 0600), 0);
    QByteArray sha;
    auto download = staged(apps, "new", &sha);
    EXPECT_NE(download, nullptr);
}

constexpr const char* kStagingChildFolder = "LIRRA_TEST_STAGE_BESIDE";
constexpr const char* kStagedMarker = "update staged, waiting";

// The child's side: stages an update beside the copy and waits, as a copy does while a meeting
// records, until it is killed. Runs only when the parent test starts it.
TEST(UpdateInstaller, DISABLED_StagesAnUpdateUntilKilled)
{
    const QString apps = qEnvironmentVariable(kStagingChildFolder);
    if (apps.isEmpty())
        GTEST_SKIP() << "started by UpdateInstaller.AnUpdateOfACopyKilledWhileItWaitedGoesOnceTheCopyIsGone only";
    QByteArray sha;
    auto download = staged(apps, QByteArray(1 << 20, 'u'), &sha);
    ASSERT_NE(download, nullptr);
    std::printf("\n%s\n", kStagedMarker);
    std::fflush(stdout);
    for (;;)
        ::pause();  // until the parent kills this process
}

// A copy killed (SIGKILL: nothing of it runs) while its verified update waited: the update's
// folder is kept while the copy lives, and goes with the next clean-up once it is gone.
TEST(UpdateInstaller, AnUpdateOfACopyKilledWhileItWaitedGoesOnceTheCopyIsGone)
{
    QTemporaryDir root;
    const QString apps = root.filePath(QStringLiteral("apps"));
    writeAll(apps + QStringLiteral("/Lirra_Notes.AppImage"), "old");
    const auto beside = [&] {
        return QDir(apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStagingChildFolder), apps);
    // The child's own test folders go with this test's.
    env.insert(QStringLiteral("TMPDIR"), root.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=UpdateInstaller.DISABLED_StagesAnUpdateUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    ASSERT_TRUE(waitUntil([&] {
        output += child.readAllStandardOutput();
        return output.contains(kStagedMarker) || child.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_TRUE(output.contains(kStagedMarker)) << output.toStdString() << child.readAllStandardError().toStdString();
    const QStringList staging = beside().filter(QStringLiteral(".lirra-notes-update-"));
    ASSERT_EQ(staging.size(), 1) << beside().join(u',').toStdString();
    EXPECT_EQ(beside().size(), 3) << beside().join(u',').toStdString();  // the copy, the update, its lock

    // In use while the copy lives.
    EXPECT_EQ(removeStaleStagedDownloads(apps), 0);
    QString error;
    EXPECT_EQ(StagedDownload::create(apps, &error), nullptr);
    EXPECT_TRUE(QFileInfo(apps + u'/' + staging.first() + QStringLiteral("/update")).isFile());

    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(removeStaleStagedDownloads(apps), 1);
    EXPECT_EQ(beside(), QStringList{QStringLiteral("Lirra_Notes.AppImage")});
}

// A copy whose folders other users can write could have anything swapped in by them: it does
// not replace itself, and says why.
TEST(UpdateInstaller, ACopyInAFolderOthersCanWriteDoesNotReplaceItself)
{
    QTemporaryDir root;
    const auto setMode = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    };
    // A group with others in it: "nogroup", which only root can give a folder to.
    constexpr gid_t kSharedGroup = 65534;
    const bool canShare = ::geteuid() == 0;
    const auto share = [&](const QString& path, mode_t mode) {
        setMode(path, mode);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), kSharedGroup), 0) << path.toStdString();
    };
    struct Case {
        const char* what;
        const char* shared;  // the folder that is reported, relative to the root; "" for none
        std::function<void(const QString& top)> arrange;
        enum { anyone, root, privateGroup } runsFor = anyone;  // root: gives a folder to kSharedGroup
    };
    // top/apps/Lirra Notes/bin/lirra-notes and top/apps/Lirra_Notes.AppImage, all 0755.
    const QList<Case> cases = {
        {"a folder of this user only", "", [](const QString&) {}},
        {"a group-writable shared folder (2770)", "top/apps", [&](const QString& top) { share(top + "/apps", 02770); }, Case::root},
        {"a world-writable folder", "top/apps", [&](const QString& top) { setMode(top + "/apps", 0777); }},
        {"a sticky world-writable folder holding the copy", "top/apps", [&](const QString& top) { setMode(top + "/apps", 01777); }},
        {"a sticky world-writable folder above it", "", [&](const QString& top) { setMode(top, 01777); }},
        {"a group-writable folder above it", "top", [&](const QString& top) { share(top, 0775); }, Case::root},
        // A umask of 002 leaves folders writable by the user's own private group: the user's alone.
        {"folders writable by the user's private group", "", [&](const QString& top) {
             for (const QString& folder : {top, top + QStringLiteral("/apps"), top + QStringLiteral("/apps/Lirra Notes")})
                 setMode(folder, 0775);
         }, Case::privateGroup},
    };
    const bool privateGroup = folderaccess::isPrivateGroup(::geteuid(), ::getegid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.runsFor == Case::root && !canShare) || (c.runsFor == Case::privateGroup && !privateGroup))
            continue;
        const QString top = root.filePath(QStringLiteral("top"));
        QDir(top).removeRecursively();
        const QString bundle = top + QStringLiteral("/apps/Lirra Notes");
        writeAll(bundle + QStringLiteral("/.lirra-notes-bundle"), "1");
        writeAll(bundle + QStringLiteral("/bin/lirra-notes"), "#!/bin/sh\n");
        QFile::setPermissions(bundle + QStringLiteral("/bin/lirra-notes"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString appImage = top + QStringLiteral("/apps/Lirra_Notes.AppImage");
        writeAll(appImage, "old");
        for (const QString& folder : {top, top + QStringLiteral("/apps"), bundle, bundle + QStringLiteral("/bin")})
            setMode(folder, 0755);
        c.arrange(top);
        const QString expected = *c.shared ? QFileInfo(root.filePath(QString::fromLatin1(c.shared))).canonicalFilePath() : QString();
        const InstallTarget folderCopy = detectInstallTarget({}, bundle + QStringLiteral("/bin/lirra-notes"), false);
        const InstallTarget appImageCopy = detectInstallTarget(appImage, {}, false);
        EXPECT_EQ(sharedFolderOf(bundle), expected);
        EXPECT_EQ(sharedFolderOf(appImage), expected);
        if (expected.isEmpty()) {
            EXPECT_EQ(folderCopy.kind, InstallKind::Directory);
            EXPECT_EQ(appImageCopy.kind, InstallKind::AppImage);
            continue;
        }
        EXPECT_EQ(folderCopy.kind, InstallKind::NotifyOnly);
        EXPECT_EQ(folderCopy.reason, NotifyReason::SharedFolder);
        EXPECT_EQ(appImageCopy.kind, InstallKind::NotifyOnly);
        EXPECT_EQ(appImageCopy.reason, NotifyReason::SharedFolder);
        // A folder opened up after the app started: the install itself refuses, and says why.
        QByteArray sha;
        auto download = staged(top + QStringLiteral("/apps"), "new", &sha);
        ASSERT_NE(download, nullptr);
        const InstallResult result = installAppImage(*download, sha, QFileInfo(appImage).canonicalFilePath());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, sharedFolderMessage(expected));
        EXPECT_TRUE(result.error.contains(QStringLiteral("Other users can change"))) << result.error.toStdString();
        download.reset();
        EXPECT_EQ(readAll(appImage), QByteArray("old"));
        setMode(top, 0755);
    }
    // A bundle folder others can write is refused too.
    const QString bundle = root.filePath(QStringLiteral("top/apps/Lirra Notes"));
    setMode(bundle, 0777);
    EXPECT_EQ(sharedFolderOf(bundle), QFileInfo(bundle).canonicalFilePath());
    if (canShare) {
        setMode(bundle, 0755);
        share(bundle, 0775);
        EXPECT_EQ(sharedFolderOf(bundle), QFileInfo(bundle).canonicalFilePath());
    }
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
