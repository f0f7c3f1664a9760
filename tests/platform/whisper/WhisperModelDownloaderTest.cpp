/*
 * Runs the model downloader end to end against a local ModelServer that serves one small random
 * model. The test catalog pins that model by its size and SHA-256. Each fixture test loads through
 * WhisperRecognizer::loadAsync on a pool thread and waits with waitUntil while this thread answers
 * HTTP. It then checks the server's request count, the error kind and message returned, and the
 * files left in the model folder. The later tests call the downloader directly through obtain, to
 * see a failure's reason, the progress callback, how links planted in the folder are handled and
 * how stale partial files are removed.
 */
#include "WhisperError.h"
#include "WhisperModelDownloader.h"
#include "WhisperRecognizer.h"
#include "WhisperTestModels.h"

#include "HiddenLibraries.h"
#include "ModelServer.h"
#include "TestSupport.h"
#include "platform/lazyload/LazyLibraryGroups.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

class WhisperModelDownloaderTest : public ::testing::Test {
protected:
    // Each test gets a fresh model, server and temporary folder, so request counts and folder
    // contents start from zero.
    void SetUp() override
    {
        const auto bytes = WhisperTestModels::randomModel(WhisperTestModels::tinyHyperParameters(1, 8, 1));
        model = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        // The server hands out exactly these bytes until a test switches its mode.
        server = std::make_unique<ModelServer>(model);
        config.baseUrl = server->baseUrl();
        // The catalog entry pins the name, file name, byte size and SHA-256 hex of the served
        // bytes. A download that differs in size or hash fails verification.
        config.catalog.add({"test-tiny", "ggml-test.bin", model.size(),
                            QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex()});
        // Only a path inside the temporary directory. The folder is not created here, so the
        // downloader must make it unless a test makes it first.
        folder = dir.path() + "/whisper-models";
    }

    // Loads on a pool thread while this thread serves HTTP.
    WhisperResult<std::shared_ptr<WhisperRecognizer>> load(std::chrono::milliseconds limit = 20s, std::stop_token stop = {})
    {
        // An empty stop token never requests a stop. The limit bounds the whole load, download
        // included, as the timeout test shows.
        auto future = WhisperRecognizer::loadAsync("test-tiny", folder, limit, stop, config);
        // The 30-second wait is longer than the default 20-second limit, so a load that keeps to
        // its limit finishes first.
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
        return future.result();
    }

    // Nothing but the lock file may remain after a failed download: no model, no temporary file.
    void expectNoModelFile()
    {
        // Hidden files are listed too, because temporary partial files begin with a dot. The
        // downloader's lock file may remain.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            EXPECT_TRUE(name.endsWith(".lock")) << name.toStdString();
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    QString folder;
    QByteArray model;
    std::unique_ptr<ModelServer> server;
    // Some tests edit this before calling load, which passes it on at call time.
    WhisperModelDownloader::Config config;
};

}  // namespace

// Without OpenBLAS (not installed) no recogniser can run: the load fails at once, naming the
// package, before anything is downloaded.
TEST_F(WhisperModelDownloaderTest, WithoutItsMathsLibraryNothingIsDownloadedOrLoaded)
{
    // Hides the maths library group for this scope, so the lazy loader cannot find it.
    HiddenLibraries hidden{LazyLibraryGroup::whisperMaths};
    ASSERT_HIDDEN(hidden);
    const auto loaded = load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error()->kind(), WhisperError::Kind::Unavailable);
    EXPECT_STREQ(loaded.error()->what(), "Whisper's maths library is not installed. Install the package libopenblas0.");
    // The library check comes before any network traffic: the server received no request.
    EXPECT_EQ(server->requests, 0);
    EXPECT_FALSE(LazyLibraries::hasOpened("libopenblas.so.0"));
}

TEST_F(WhisperModelDownloaderTest, DownloadsOnceThenLoadsTheVerifiedFile)
{
    const auto first = load();
    ASSERT_TRUE(first.ok()) << first.error()->what();
    EXPECT_EQ(server->requests, 1);
    // One request, for the catalog's file name under the base URL's path.
    EXPECT_EQ(server->lastPath, "/models/ggml-test.bin");
    QFile file(folder + "/ggml-test.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
    // Masks the group and other permission bits of the folder; all of them must be clear.
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, 0);  // owner-only folder
    // The loaded model is the served one: its audio state width matches what the fixture built.
    EXPECT_EQ(first.value()->model().hyperParameters().nAudioState, 8);

    // Present and whole: no second download.
    server->mode = ModelServer::Mode::NotFound;
    const auto second = load();
    ASSERT_TRUE(second.ok()) << second.error()->what();
    EXPECT_EQ(server->requests, 1);
}

TEST_F(WhisperModelDownloaderTest, AFileThatNoLongerMatchesItsPinIsReplaced)
{
    // Plants a file of the right size whose hash no longer matches, by flipping one bit of byte
    // 100.
    QDir().mkpath(folder);
    QByteArray tampered = model;
    tampered[100] = char(tampered[100] ^ 1);
    QFile file(folder + "/ggml-test.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tampered);
    file.close();

    const auto result = load();
    ASSERT_TRUE(result.ok()) << result.error()->what();
    // The mismatching file caused exactly one fresh download, and its bytes were replaced by the
    // served ones.
    EXPECT_EQ(server->requests, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
}

TEST_F(WhisperModelDownloaderTest, FailedDownloadsLeaveNoFileInPlace)
{
    struct Case {
        ModelServer::Mode mode;
        WhisperError::Kind kind;
        const char* message;
    };
    // Each server misbehaviour with the error kind and message fragment it must give. A missing
    // file or a truncated body fails as a download; wrong bytes or an oversize body fail
    // verification.
    const Case cases[] = {
        {ModelServer::Mode::NotFound, WhisperError::Kind::Download, "Whisper model download failed"},
        {ModelServer::Mode::Truncate, WhisperError::Kind::Download, "Whisper model download failed"},
        {ModelServer::Mode::WrongBytes, WhisperError::Kind::Verification, "SHA-256"},
        {ModelServer::Mode::Oversize, WhisperError::Kind::Verification, "larger than the expected"},
        {ModelServer::Mode::RedirectAway, WhisperError::Kind::Download, "Refusing a redirect"},
    };
    // The same folder is reused for every case, so each case must also leave nothing behind for
    // the next.
    for (const Case& c : cases) {
        server->mode = c.mode;
        const auto result = load();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error()->kind(), c.kind) << result.error()->what();
        EXPECT_NE(std::string(result.error()->what()).find(c.message), std::string::npos) << result.error()->what();
        expectNoModelFile();
    }
}

TEST_F(WhisperModelDownloaderTest, TimeLimitAndCancellationStopAStalledDownload)
{
    server->mode = ModelServer::Mode::Stall;
    // The stalled server never finishes, so the 800 ms limit ends the load as TimedOut instead of
    // waiting out the default.
    const auto timedOut = load(800ms);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error()->kind(), WhisperError::Kind::TimedOut);
    expectNoModelFile();

    std::stop_source source;
    // The stop is requested on this thread after 300 ms, while load is waiting and well inside the
    // 20 s limit. It must end the load as Cancelled, not TimedOut.
    QTimer::singleShot(300, [&] { source.request_stop(); });
    const auto cancelled = load(20s, source.get_token());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error()->kind(), WhisperError::Kind::Cancelled);
    expectNoModelFile();
}

TEST_F(WhisperModelDownloaderTest, ConcurrentLoadsShareOneDownload)
{
    // A slow server keeps the first download in flight while the second load starts, so the two
    // overlap.
    server->mode = ModelServer::Mode::Slow;
    auto a = WhisperRecognizer::loadAsync("test-tiny", folder, 20s, {}, config);
    auto b = WhisperRecognizer::loadAsync("test-tiny", folder, 20s, {}, config);
    ASSERT_TRUE(waitUntil([&] { return a.isFinished() && b.isFinished(); }, 30000));
    ASSERT_TRUE(a.result().ok()) << a.result().error()->what();
    ASSERT_TRUE(b.result().ok()) << b.result().error()->what();
    // Both loads succeed on a single request: one of them used the other's file instead of
    // downloading again.
    EXPECT_EQ(server->requests, 1);
}

TEST_F(WhisperModelDownloaderTest, RefusesUnknownModelsAndUnsafeUrls)
{
    // A name absent from the config's catalog fails as UnknownModel.
    auto unknown = WhisperRecognizer::loadAsync("openai_whisper-huge", folder, 5s, {}, config);
    ASSERT_TRUE(waitUntil([&] { return unknown.isFinished(); }));
    ASSERT_FALSE(unknown.result().ok());
    EXPECT_EQ(unknown.result().error()->kind(), WhisperError::Kind::UnknownModel);

    // A plain-http base URL to a host that is not loopback is refused before any request is sent.
    config.baseUrl = QUrl("http://example.com/models");
    const auto plain = load();
    ASSERT_FALSE(plain.ok());
    EXPECT_NE(std::string(plain.error()->what()).find("only HTTPS"), std::string::npos);
    EXPECT_EQ(server->requests, 0);

    // Expected verdicts: HTTPS is allowed to any host, and plain http only to a literal loopback
    // address, IPv4 or IPv6, with any port. The name localhost in any letter case or with a
    // trailing dot is refused, as are a private address and other schemes.
    const std::pair<const char*, bool> urls[] = {
        {"https://huggingface.co/x/ggml-tiny.bin", true}, {"http://127.0.0.1:8080/m", true},
        {"http://localhost/m", false}, {"http://LocalHost:8080/m", false}, {"http://localhost./m", false},
        {"http://[::1]:99/m", true}, {"http://127.0.0.2/m", true}, {"http://10.0.0.1/m", false},
        {"http://huggingface.co/m", false}, {"ftp://127.0.0.1/m", false}, {"file:///etc/passwd", false},
    };
    for (auto [url, allowed] : urls)
        EXPECT_EQ(WhisperModelDownloader::isAllowedUrl(QUrl(url)), allowed) << url;
}

TEST(WhisperModelCatalogTest, PinsThePublishedModels)
{
    // Checks the built-in catalog's pins for the tiny entry against fixed values, and that the
    // base and small entries are listed.
    const auto catalog = WhisperModelCatalog::builtIn();
    const auto tiny = catalog.find("openai_whisper-tiny");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->fileName, "ggml-tiny.bin");
    EXPECT_EQ(tiny->size, 77691713);
    EXPECT_EQ(tiny->sha256Hex, "be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21");
    EXPECT_TRUE(catalog.find("openai_whisper-base"));
    EXPECT_TRUE(catalog.find("openai_whisper-small"));
    // The default base URL is HTTPS exactly when the environment override is unset; an override
    // may point elsewhere.
    EXPECT_EQ(WhisperModelDownloader({}).baseUrl().toString().startsWith("https://"), qEnvironmentVariableIsEmpty("LIRRA_WHISPER_MODEL_BASE_URL"));
}

// The README and the language-model client allow plain http only to a literal loopback address;
// the name "localhost" is refused before anything is asked of the server behind it.
TEST_F(WhisperModelDownloaderTest, PlainHttpToTheNameLocalhostIsRefused)
{
    // Keeps the server's scheme, port and path, and changes only the host to a name.
    QUrl byName = config.baseUrl;
    byName.setHost("localhost");
    config.baseUrl = byName;
    const auto refused = load();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error()->kind(), WhisperError::Kind::Download);
    EXPECT_NE(std::string(refused.error()->what()).find("literal loopback address"), std::string::npos);
    // Refused on the URL alone: the server saw no request.
    EXPECT_EQ(server->requests, 0);
    expectNoModelFile();
}

TEST_F(WhisperModelDownloaderTest, ADownloadedModelIsOwnerOnly)
{
    const auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error()->what();
    // Exactly read and write for the owner. Qt reports the current user's bits as the User flags
    // as well, so those are expected alongside.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFile::permissions(folder + "/ggml-test.bin"), ownerOnly);
}

TEST_F(WhisperModelDownloaderTest, AModelFolderThatIsALinkIsNotUsed)
{
    QTemporaryDir outside;
    // Makes the model folder itself a link to a directory elsewhere.
    ASSERT_TRUE(QFile::link(outside.path(), folder));
    const auto refused = load();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error()->kind(), WhisperError::Kind::Io);
    EXPECT_EQ(server->requests, 0);
    // Nothing was created through the link, not even a lock file.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

namespace {

// Runs the downloader itself on a pool thread while this thread serves HTTP; the failure as it
// was thrown (the reason of a failed download included), or nothing on success.
struct Obtained {
    // Set only when obtainPath returns.
    std::optional<QString> path;
    std::optional<WhisperError::Kind> kind;
    // Set only for a WhisperDownloadError. That subclass is caught first, so its reason is kept.
    std::optional<WhisperDownloadError::Reason> reason;
};

Obtained obtain(const WhisperModelDownloader::Config& config, const QString& folder)
{
    // Copies config and folder into the task, so the pool thread owns its own copies.
    auto future = QtConcurrent::run([config, folder] {
        Obtained o;
        try {
            // The deadline is 20 s after the task starts.
            o.path = WhisperModelDownloader(config).obtainPath("test-tiny", folder, std::chrono::steady_clock::now() + 20s);
        } catch (const WhisperDownloadError& e) {
            o.kind = e.kind();
            o.reason = e.reason();
        } catch (const WhisperError& e) {
            o.kind = e.kind();
        }
        return o;
    });
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
    return future.result();
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as a marker that none of these tests' contents equals.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

}  // namespace

// A link planted under the model's name (to a user's file, or to a file that does not exist
// yet) is never written through: the model is written beside it in the folder and renamed into
// place, the link moved aside with its target untouched; a failed download leaves the link as
// it was.
TEST_F(WhisperModelDownloaderTest, ALinkUnderTheModelsNameIsNeverWrittenThrough)
{
    QTemporaryDir outside;
    // A user's own file outside the model folder, which no download may change.
    const QString userFile = outside.filePath("notes.txt");
    {
        QFile f(userFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    struct Case {
        const char* name;
        QString target;
        bool targetExists;
    };
    // A link to an existing file, and a link to a file that does not exist yet, which writing
    // through the link would create.
    for (const Case& c : {Case{"a link to a user's file", userFile, true},
                          Case{"a dangling link", outside.filePath("created-outside.bin"), false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder that holds only the planted link.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString named = folder + "/ggml-test.bin";
        ASSERT_TRUE(QFile::link(c.target, named));

        // First a failed download: the name must still be a link, and its target must exist or not
        // exactly as before.
        server->mode = ModelServer::Mode::NotFound;
        EXPECT_FALSE(load().ok());
        EXPECT_TRUE(QFileInfo(named).isSymLink());
        EXPECT_EQ(QFileInfo::exists(c.target), c.targetExists);

        // Then a good download: the model's name now holds a regular file with the served bytes,
        // and the link's target is unchanged.
        server->mode = ModelServer::Mode::Serve;
        const auto loaded = load();
        ASSERT_TRUE(loaded.ok()) << loaded.error()->what();
        EXPECT_FALSE(QFileInfo(named).isSymLink());
        EXPECT_EQ(contentOf(named), model);
        if (c.targetExists)
            EXPECT_EQ(contentOf(c.target), QByteArray("the user's own file"));
        else
            EXPECT_FALSE(QFileInfo::exists(c.target));
        // QDir::System is needed to list a link whose target is missing. Exactly one link was
        // moved aside, and it still points at the original target.
        const QStringList aside = QDir(folder).entryList({"ggml-test.bin.link-*"}, QDir::System | QDir::Files | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(QFileInfo(folder + "/" + aside.first()).symLinkTarget(), QFileInfo(c.target).absoluteFilePath());
        // Nothing else in the folder: no temporary file left.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            EXPECT_TRUE(name == "ggml-test.bin" || name.endsWith(".lock") || name.startsWith("ggml-test.bin.link-")) << name.toStdString();
    }
    // The outside folder still holds only the user's file, so nothing was created there in the
    // dangling case.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
}

// What a user's progress bar and failure line are made of: the bytes as they arrive, and why a
// download failed.
TEST_F(WhisperModelDownloaderTest, ReportsProgressAndWhyADownloadFailed)
{
    std::vector<qint64> seen;
    std::mutex mutex;
    // The callback may run off this thread, so the list is guarded by a mutex. Every call must
    // give the model's full size as the total.
    config.progress = [&](qint64 received, qint64 total) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(total, model.size());
        seen.push_back(received);
    };
    // Slow mode spreads the body over time, so at least two progress calls are expected.
    server->mode = ModelServer::Mode::Slow;
    ASSERT_TRUE(obtain(config, folder).path);
    ASSERT_GE(seen.size(), 2u);
    // Received counts never decrease, and the last one is the full size.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), model.size());
    // The finished file passes the catalog's check on disk.
    EXPECT_TRUE(WhisperModelDownloader(config).hasVerifiedModel("test-tiny", folder));
    // Cleared, so the failing cases below report no progress.
    config.progress = nullptr;

    using Reason = WhisperDownloadError::Reason;
    struct Case {
        const char* name;
        ModelServer::Mode mode;
        Reason reason;
    };
    // Each failure mode with the reason a user sees: an HTTP error from the server, a file that
    // fails its hash or size check, or a refused redirect.
    for (const Case& c : {Case{"not found", ModelServer::Mode::NotFound, Reason::serverError},
                          Case{"damaged", ModelServer::Mode::WrongBytes, Reason::badFile},
                          Case{"too long", ModelServer::Mode::Oversize, Reason::badFile},
                          Case{"redirect away", ModelServer::Mode::RedirectAway, Reason::refused}}) {
        SCOPED_TRACE(c.name);
        // Each case starts with no folder, so an earlier good file cannot satisfy it.
        QDir(folder).removeRecursively();
        server->mode = c.mode;
        const Obtained o = obtain(config, folder);
        EXPECT_FALSE(o.path);
        ASSERT_TRUE(o.reason);
        EXPECT_EQ(*o.reason, c.reason);
        expectNoModelFile();
        EXPECT_FALSE(WhisperModelDownloader(config).hasVerifiedModel("test-tiny", folder));
    }

    // Nobody listening: the computer cannot reach the server.
    QTcpServer closed;
    // Listening and then closing yields a port on which nothing listens. The connection is
    // refused, and the reason must be unreachable.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // A literal loopback address, which plain http is allowed to reach.
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/models").arg(port));
    const Obtained offline = obtain(config, folder);
    ASSERT_TRUE(offline.reason);
    EXPECT_EQ(*offline.reason, Reason::unreachable);
    expectNoModelFile();
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // An ASSERT inside a void helper returns only from the helper; the calling test carries on.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// A download killed before it finished leaves its temporary file; the next download removes
// every such file of ours, and nothing else: not another name, not a folder, not a link (nor
// what it leads to), and never the file of a download that is still running.
TEST_F(WhisperModelDownloaderTest, PartialFilesOfKilledDownloadsAreRemovedAtTheNextDownload)
{
    // Three stale partials: a dot, the model's file name, .part- and six letters or digits.
    QDir().mkpath(folder);
    const QStringList stale = {".ggml-test.bin.part-Ab12Cd", ".ggml-test.bin.part-zz99ZZ", ".ggml-test.bin.part-000000"};
    for (const QString& name : stale)
        writeBytes(folder + u'/' + name, QByteArray(100 * 1024, 'p'));
    QTemporaryDir outside;
    const QString target = outside.filePath("keep.txt");
    writeBytes(target, "keep me");
    // Near misses that must stay: five or seven characters after .part-, another model's name, no
    // leading dot, a dot among the six, and an unrelated file.
    const QStringList kept = {".ggml-test.bin.part-Ab12C", ".ggml-test.bin.part-Ab12Cd7", ".ggml-other.bin.part-Ab12Cd",
                              "ggml-test.bin.part-Ab12Cd", ".ggml-test.bin.part-Ab.2Cd", "notes.txt"};
    for (const QString& name : kept)
        writeBytes(folder + u'/' + name, "not ours");
    // A link and a folder whose names match the pattern but which are not regular files, so they
    // stay too.
    ASSERT_TRUE(QFile::link(target, folder + "/.ggml-test.bin.part-Link01"));
    ASSERT_TRUE(QDir().mkpath(folder + "/.ggml-test.bin.part-Dir001"));

    // While a download holds the folder's lock, its temporary file is in use: nothing goes.
    {
        // Holding the folder's download lock stands for a download that is still running.
        // tryLock(0) takes the lock without waiting.
        QLockFile running(folder + "/.download.lock");
        ASSERT_TRUE(running.tryLock(0));
        // The expected count of removed files is zero while the lock is held.
        EXPECT_EQ(WhisperModelDownloader(config).removeStalePartials(folder), 0);
        for (const QString& name : stale)
            EXPECT_TRUE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
    }

    // The lock was released at the end of the block above. This load removes the stale partials
    // before it downloads.
    const auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error()->what();
    // What should remain: the near misses, the link, the folder and the new model. The stale
    // partials must be gone.
    QStringList expected = kept;
    expected << "ggml-test.bin" << ".ggml-test.bin.part-Link01" << ".ggml-test.bin.part-Dir001";
    expected.sort();
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The downloader's own lock file may remain, so it is left out of the comparison.
    left.removeAll(".download.lock");
    left.sort();
    EXPECT_EQ(left, expected);
    // The link survives as a link, and the content of its target is unchanged.
    EXPECT_TRUE(QFileInfo(folder + "/.ggml-test.bin.part-Link01").isSymLink());
    EXPECT_EQ(contentOf(target), QByteArray("keep me"));
}
