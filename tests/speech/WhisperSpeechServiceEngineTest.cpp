// The Whisper back-end on the real engine: the model is downloaded from a server on 127.0.0.1
// into the model folder, loaded, and recognises audio with a model whose output is known.

#include "ModelServer.h"
#include "SpeechTestSupport.h"
#include "TestSupport.h"
#include "WhisperTestModels.h"

#include "speech/WhisperSpeechService.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

class WhisperSpeechServiceEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto bytes = WhisperTestModels::scriptedModel();
        model = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        server = std::make_unique<ModelServer>(model);
        config.modelFolder = dir.path() + "/whisper-models";
        config.downloader.baseUrl = server->baseUrl();
        // The test model stands in for the pinned tiny model under the back-end's model name.
        config.downloader.catalog.add({QString::fromLatin1(WhisperSpeechService::kModelName), "ggml-tiny.bin",
                                       model.size(), QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex()});
    }

    QTemporaryDir dir;
    QByteArray model;
    std::unique_ptr<ModelServer> server;
    WhisperSpeechService::Config config;
};

using WhisperTestModels::noise;

}  // namespace

TEST_F(WhisperSpeechServiceEngineTest, DownloadsTheModelOnFirstUseAndRecognisesOnTheSourceTimeLine)
{
    WhisperSpeechService service(config);
    EXPECT_EQ(runTask(service.preferredAudioFormat()), AudioFormat::standardFloat(16000, 1));
    auto stream = collect(runTask(service.startTranscription(QUuid::createUuid(), {})));
    EXPECT_TRUE(service.isModelLoaded());
    EXPECT_EQ(server->requests, 1);
    QFile file(config.modelFolder + "/ggml-tiny.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);

    // Two chunks: 0-5 s, then from 4.5 s on (the kept half second) to the stop at 9 s.
    const auto samples = noise(9 * 16000, 3);
    for (std::size_t offset = 0; offset < samples.size(); offset += 4000) {
        service.appendAudioBuffer(AudioBuffer::fromMono(16000, std::span<const float>(samples.data() + offset, 4000)));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return stream->segments.size() >= 2; }, 60000));
    const auto transcript = runTask(service.stopTranscription());
    ASSERT_TRUE(waitUntil([&] { return stream->ended; }));
    ASSERT_TRUE(transcript);

    // The model says " Hello world" at 0.40-1.20 s and " again" at 1.40-2.00 s of every chunk.
    std::vector<std::pair<QString, double>> got;
    for (const auto& s : transcript->segments)
        got.emplace_back(s.text, s.startTime);
    ASSERT_EQ(got.size(), 4u);
    const double second = double(80000 - 8000) / 16000.0;
    const std::vector<std::pair<QString, double>> want{
        {"Hello world", 0.4}, {"again", 1.4}, {"Hello world", second + 0.4}, {"again", second + 1.4}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-4) << i;
    }
    for (const auto& s : transcript->segments) {
        EXPECT_GT(s.confidence, 0.9);
        EXPECT_LE(s.confidence, 1.0);
    }

    // A second instance (the composite makes one per meeting) finds the file and downloads nothing.
    WhisperSpeechService again(config);
    runTask(again.loadModel());
    EXPECT_TRUE(again.isModelLoaded());
    EXPECT_EQ(server->requests, 1);
}

TEST_F(WhisperSpeechServiceEngineTest, ADownloadThatNeverEndsTimesOut)
{
    server->mode = ModelServer::Mode::Stall;
    config.modelLoadTimeout = std::chrono::milliseconds(500);
    WhisperSpeechService service(config);
    try {
        runTask(service.startSystemTranscription(QUuid::createUuid()));
        FAIL() << "the start should fail";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.description(), "Transcription engine unavailable: Whisper model download timed out. Check your "
                                   "internet connection and try again.");
    }
    EXPECT_FALSE(service.isModelLoading());
    EXPECT_FALSE(QFile::exists(config.modelFolder + "/ggml-tiny.bin"));
}
