// The Whisper model's download as the user drives it (first start and settings), against a
// model server on 127.0.0.1, and the composite speech service taking Whisper up once the model is
// in place, without a restart.

#include "ModelServer.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"
#include "WhisperTestModels.h"

#include "speech/CompositeSpeechService.h"
#include "speech/SpeechService.h"
#include "speech/WhisperModelDownload.h"
#include "speech/WhisperSpeechService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class WhisperModelDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto bytes = WhisperTestModels::scriptedModel();
        model = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        server = std::make_unique<ModelServer>(model);
        config.modelName = QString::fromLatin1(WhisperSpeechService::kModelName);
        config.folder = dir.path() + "/whisper-models";
        config.downloader.baseUrl = server->baseUrl();
        // The test model stands in for the pinned tiny model under the back-end's model name.
        config.downloader.catalog.add({config.modelName, "ggml-tiny.bin", model.size(),
                                       QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex()});
    }

    std::unique_ptr<WhisperModelDownload> make()
    {
        auto download = std::make_unique<WhisperModelDownload>(config);
        EXPECT_TRUE(waitUntil([&] { return !download->isChecking(); }));
        return download;
    }

    // Only the finished model may be in the folder (and the download's lock file).
    QStringList leftInFolder() const
    {
        QStringList left;
        for (const QString& name : QDir(config.folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (!name.endsWith(".lock"))
                left << name;
        return left;
    }

    QTemporaryDir dir;
    QByteArray model;
    std::unique_ptr<ModelServer> server;
    WhisperModelDownload::Config config;
};

}  // namespace

TEST(WhisperModelDownloadText, SizeBytesTimeLeftAndFailures)
{
    EXPECT_EQ(WhisperModelDownload::approximateSize(77691713), "about 78 MB");
    EXPECT_EQ(WhisperModelDownload::approximateSize(147951465), "about 148 MB");
    EXPECT_EQ(WhisperModelDownload::bytesText(12345678, 77691713), "12.3 MB of 77.7 MB");
    struct Case {
        qint64 remaining;
        double rate;
        const char* text;
    };
    for (const Case& c : {Case{1000, 0.0, ""}, Case{1000, -5.0, ""}, Case{5'000'000, 1'000'000.0, "a few seconds left"},
                          Case{42'000'000, 1'000'000.0, "about 50 seconds left"},
                          Case{60'000'000, 1'000'000.0, "about a minute left"},
                          Case{77'000'000, 500'000.0, "about 3 minutes left"}})
        EXPECT_EQ(WhisperModelDownload::timeLeftText(c.remaining, c.rate), c.text) << c.remaining << " at " << c.rate;

    // Each failure tells the user something different, and none is empty.
    using F = WhisperModelDownload::Failure;
    QStringList texts;
    for (F f : {F::offline, F::serverError, F::badFile, F::disk, F::timedOut, F::other}) {
        EXPECT_FALSE(WhisperModelDownload::failureText(f).isEmpty());
        texts << WhisperModelDownload::failureText(f);
    }
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 6);
    EXPECT_TRUE(WhisperModelDownload::failureText(F::none).isEmpty());
}

TEST_F(WhisperModelDownloadTest, DownloadsWithProgressOnlyWhenAskedAndThenReportsTheModelReady)
{
    auto download = make();
    EXPECT_EQ(download->state(), WhisperModelDownload::State::missing);
    EXPECT_EQ(download->sizeText(), QStringLiteral("about %1 MB").arg(std::llround(model.size() / 1e6)));
    EXPECT_EQ(server->requests, 0);  // looking is not downloading

    server->mode = ModelServer::Mode::Slow;
    QSignalSpy progress(download.get(), &WhisperModelDownload::progressChanged);
    QSignalSpy finished(download.get(), &WhisperModelDownload::finished);
    download->download();
    EXPECT_TRUE(download->isDownloading());
    download->download();  // a second press starts nothing more
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_TRUE(download->isReady());
    EXPECT_EQ(server->requests, 1);
    EXPECT_GE(progress.size(), 3);  // on the way, not only at the start and the end
    EXPECT_DOUBLE_EQ(download->progress(), 1.0);
    EXPECT_EQ(leftInFolder(), QStringList{"ggml-tiny.bin"});

    // Another instance (the next start of the app) finds it in place and verified.
    EXPECT_TRUE(runTask(make()->checkReady()));
    EXPECT_EQ(server->requests, 1);
}

TEST_F(WhisperModelDownloadTest, FailuresKeepNothingAndTryAgainSucceeds)
{
    using F = WhisperModelDownload::Failure;
    struct Case {
        const char* name;
        ModelServer::Mode mode;
        F failure;
        const char* logged;  // how the warning starts; the downloader's words are not prefixed again
    };
    auto download = make();
    for (const Case& c : {Case{"server error", ModelServer::Mode::NotFound, F::serverError, "Whisper model download failed: HTTP status 404"},
                          Case{"bad checksum", ModelServer::Mode::WrongBytes, F::badFile, "Whisper model download does not match"},
                          Case{"cut short", ModelServer::Mode::Truncate, F::serverError, "Whisper model download failed: "}}) {
        SCOPED_TRACE(c.name);
        server->mode = c.mode;
        QSignalSpy finished(download.get(), &WhisperModelDownload::finished);
        LogCapture log;
        download->download();
        ASSERT_TRUE(finished.wait(20000));
        const QStringList warnings = log.messages("WhisperSpeechService", QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1) << warnings.join(" | ").toStdString();
        EXPECT_TRUE(warnings.first().startsWith(QString::fromLatin1(c.logged))) << warnings.first().toStdString();
        EXPECT_EQ(warnings.first().count(QStringLiteral("Whisper model download")), 1) << warnings.first().toStdString();
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_TRUE(download->isFailed());
        EXPECT_EQ(download->failure(), c.failure);
        EXPECT_EQ(download->statusText(), WhisperModelDownload::failureText(c.failure));
        EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(", ").toStdString();
        // Looking at the disk keeps the failure on show.
        runTask(download->checkReady());
        EXPECT_TRUE(download->isFailed());
    }

    // Offline: nobody answers at the address.
    auto offlineConfig = config;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    offlineConfig.downloader.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/m").arg(closed.serverPort()));
    closed.close();
    WhisperModelDownload offline(offlineConfig);
    ASSERT_TRUE(waitUntil([&] { return !offline.isChecking(); }));
    QSignalSpy offlineFinished(&offline, &WhisperModelDownload::finished);
    offline.download();
    ASSERT_TRUE(offlineFinished.wait(20000));
    EXPECT_EQ(offline.failure(), F::offline);

    // Try Again.
    server->mode = ModelServer::Mode::Serve;
    QSignalSpy finished(download.get(), &WhisperModelDownload::finished);
    download->download();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(download->isReady());
    EXPECT_TRUE(download->failureText().isEmpty());
}

TEST_F(WhisperModelDownloadTest, CancelEndsTheDownloadAndLeavesNothingBehind)
{
    auto download = make();
    server->mode = ModelServer::Mode::Stall;
    download->download();
    ASSERT_TRUE(waitUntil([&] { return server->requests == 1; }));
    download->cancel();
    EXPECT_EQ(download->state(), WhisperModelDownload::State::missing);
    EXPECT_EQ(download->receivedBytes(), 0);
    // The download's thread notices the stop and removes its temporary file.
    EXPECT_TRUE(waitUntil([&] { return leftInFolder().isEmpty(); }, 5000)) << leftInFolder().join(", ").toStdString();

    server->mode = ModelServer::Mode::Serve;
    QSignalSpy finished(download.get(), &WhisperModelDownload::finished);
    download->download();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(download->isReady());
}

// The app's first look at the model folder clears the temporary files of downloads that were
// killed before they finished, without downloading anything.
TEST_F(WhisperModelDownloadTest, AtStartThePartialFilesOfKilledDownloadsAreRemoved)
{
    QDir().mkpath(config.folder);
    for (const char* name : {".ggml-tiny.bin.part-a1B2c3", ".ggml-tiny.bin.part-Q9w8E7", "keep.txt"}) {
        QFile f(config.folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100 * 1024, 'p'));
    }
    auto download = make();
    EXPECT_EQ(download->state(), WhisperModelDownload::State::missing);
    EXPECT_EQ(leftInFolder(), QStringList{"keep.txt"});
    EXPECT_EQ(server->requests, 0);
}

// "Automatic": PocketSphinx while the model is missing (the start says so at once, downloading
// nothing), Whisper from the first start after the download, with no restart of anything.
TEST_F(WhisperModelDownloadTest, TheNextRecordingAfterTheDownloadUsesWhisper)
{
    auto download = make();
    CompositeSpeechService::Dependencies d;
    d.isWhisperModelReady = [&]() { return download->checkReady(); };
    d.isSystemRecognizerAvailable = []() -> QCoro::Task<bool> { co_return true; };
    d.makeWhisperService = [this] {
        WhisperSpeechService::Config c;
        c.modelFolder = config.folder;
        c.downloader = config.downloader;
        return std::make_unique<WhisperSpeechService>(c);
    };
    CompositeSpeechService composite(std::nullopt, d);

    runTask(composite.configureForStart(TranscriptionBackendSetting::automatic));
    EXPECT_EQ(composite.activeBackend(), TranscriptionBackend::systemRecognizer);
    EXPECT_TRUE(composite.usesFallback());
    // Explicitly chosen, Whisper without its model also records at once, on PocketSphinx.
    runTask(composite.configureForStart(TranscriptionBackendSetting::whisper));
    EXPECT_EQ(composite.activeBackend(), TranscriptionBackend::systemRecognizer);
    EXPECT_EQ(server->requests, 0);

    QSignalSpy finished(download.get(), &WhisperModelDownload::finished);
    download->download();
    ASSERT_TRUE(finished.wait(20000));

    runTask(composite.configureForStart(TranscriptionBackendSetting::automatic));
    EXPECT_EQ(composite.activeBackend(), TranscriptionBackend::whisper);
    EXPECT_FALSE(composite.usesFallback());
    auto stream = collect(runTask(composite.startTranscription(QUuid::createUuid(), {})));
    EXPECT_TRUE(composite.whisperSpeechService()->isModelLoaded());
    EXPECT_EQ(server->requests, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(composite.error());  // no fallback notice
    runTask(composite.stopTranscription());
    EXPECT_TRUE(waitUntil([&] { return stream->ended; }));
}
