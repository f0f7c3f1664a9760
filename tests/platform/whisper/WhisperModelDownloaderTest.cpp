#include "WhisperError.h"
#include "WhisperModelDownloader.h"
#include "WhisperRecognizer.h"
#include "WhisperTestModels.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A one-file HTTP server on 127.0.0.1, living on the test's main thread.
class ModelServer : public QObject {
public:
    enum class Mode { Serve, NotFound, Truncate, WrongBytes, Stall, Slow, RedirectAway, Oversize };

    explicit ModelServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/models").arg(m_server.serverPort())); }
    Mode mode = Mode::Serve;
    int requests = 0;
    QByteArray lastPath;

private:
    void answer(QTcpSocket* socket)
    {
        m_pending[socket] += socket->readAll();
        if (!m_pending[socket].contains("\r\n\r\n"))
            return;
        const QByteArray request = m_pending.take(socket);
        lastPath = request.split(' ').value(1);
        ++requests;
        auto header = [](int status, qint64 length, const QByteArray& extra = {}) {
            return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(length)
                + "\r\nConnection: close\r\n" + extra + "\r\n";
        };
        switch (mode) {
        case Mode::Serve:
            socket->write(header(200, m_body.size()) + m_body);
            break;
        case Mode::NotFound:
            socket->write(header(404, 9) + "not found");
            break;
        case Mode::Truncate:
            socket->write(header(200, m_body.size()) + m_body.left(m_body.size() / 2));
            break;
        case Mode::WrongBytes: {
            QByteArray other = m_body;
            other[other.size() / 2] = char(other[other.size() / 2] ^ 0x5a);
            socket->write(header(200, other.size()) + other);
            break;
        }
        case Mode::Oversize:
            socket->write(header(200, m_body.size() * 2) + m_body + m_body);
            break;
        case Mode::Stall:
            return;  // never answers
        case Mode::RedirectAway:
            socket->write(header(302, 0, "Location: http://example.com/ggml-test.bin\r\n"));
            break;
        case Mode::Slow: {
            // The body in ten pieces, 60 ms apart, so that a second loader arrives mid-download.
            socket->write(header(200, m_body.size()));
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qint64>(0);
            connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent] {
                const qint64 step = m_body.size() / 10 + 1;
                socket->write(m_body.mid(*sent, step));
                *sent += step;
                if (*sent >= m_body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(60);
            return;
        }
        }
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

class WhisperModelDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto bytes = WhisperTestModels::randomModel(WhisperTestModels::tinyHyperParameters(1, 8, 1));
        model = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        server = std::make_unique<ModelServer>(model);
        config.baseUrl = server->baseUrl();
        config.catalog.add({"test-tiny", "ggml-test.bin", model.size(),
                            QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex()});
        folder = dir.path() + "/whisper-models";
    }

    // Loads on a pool thread while this thread serves HTTP.
    WhisperResult<std::shared_ptr<WhisperRecognizer>> load(std::chrono::milliseconds limit = 20s, std::stop_token stop = {})
    {
        auto future = WhisperRecognizer::loadAsync("test-tiny", folder, limit, stop, config);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000));
        return future.result();
    }

    // Nothing but the lock file may remain after a failed download: no model, no temporary file.
    void expectNoModelFile()
    {
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left)
            EXPECT_TRUE(name.endsWith(".lock")) << name.toStdString();
    }

    QTemporaryDir dir;
    QString folder;
    QByteArray model;
    std::unique_ptr<ModelServer> server;
    WhisperModelDownloader::Config config;
};

}  // namespace

TEST_F(WhisperModelDownloaderTest, DownloadsOnceThenLoadsTheVerifiedFile)
{
    const auto first = load();
    ASSERT_TRUE(first.ok()) << first.error()->what();
    EXPECT_EQ(server->requests, 1);
    EXPECT_EQ(server->lastPath, "/models/ggml-test.bin");
    QFile file(folder + "/ggml-test.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, 0);  // owner-only folder
    EXPECT_EQ(first.value()->model().hyperParameters().nAudioState, 8);

    // Present and whole: no second download.
    server->mode = ModelServer::Mode::NotFound;
    const auto second = load();
    ASSERT_TRUE(second.ok()) << second.error()->what();
    EXPECT_EQ(server->requests, 1);
}

TEST_F(WhisperModelDownloaderTest, AFileThatNoLongerMatchesItsPinIsReplaced)
{
    QDir().mkpath(folder);
    QByteArray tampered = model;
    tampered[100] = char(tampered[100] ^ 1);
    QFile file(folder + "/ggml-test.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tampered);
    file.close();

    const auto result = load();
    ASSERT_TRUE(result.ok()) << result.error()->what();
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
    const Case cases[] = {
        {ModelServer::Mode::NotFound, WhisperError::Kind::Download, "Whisper model download failed"},
        {ModelServer::Mode::Truncate, WhisperError::Kind::Download, "Whisper model download failed"},
        {ModelServer::Mode::WrongBytes, WhisperError::Kind::Verification, "SHA-256"},
        {ModelServer::Mode::Oversize, WhisperError::Kind::Verification, "larger than the expected"},
        {ModelServer::Mode::RedirectAway, WhisperError::Kind::Download, "Refusing a redirect"},
    };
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
    const auto timedOut = load(800ms);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error()->kind(), WhisperError::Kind::TimedOut);
    expectNoModelFile();

    std::stop_source source;
    QTimer::singleShot(300, [&] { source.request_stop(); });
    const auto cancelled = load(20s, source.get_token());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error()->kind(), WhisperError::Kind::Cancelled);
    expectNoModelFile();
}

TEST_F(WhisperModelDownloaderTest, ConcurrentLoadsShareOneDownload)
{
    server->mode = ModelServer::Mode::Slow;
    auto a = WhisperRecognizer::loadAsync("test-tiny", folder, 20s, {}, config);
    auto b = WhisperRecognizer::loadAsync("test-tiny", folder, 20s, {}, config);
    ASSERT_TRUE(waitUntil([&] { return a.isFinished() && b.isFinished(); }, 30000));
    ASSERT_TRUE(a.result().ok()) << a.result().error()->what();
    ASSERT_TRUE(b.result().ok()) << b.result().error()->what();
    EXPECT_EQ(server->requests, 1);
}

TEST_F(WhisperModelDownloaderTest, RefusesUnknownModelsAndUnsafeUrls)
{
    auto unknown = WhisperRecognizer::loadAsync("openai_whisper-huge", folder, 5s, {}, config);
    ASSERT_TRUE(waitUntil([&] { return unknown.isFinished(); }));
    ASSERT_FALSE(unknown.result().ok());
    EXPECT_EQ(unknown.result().error()->kind(), WhisperError::Kind::UnknownModel);

    config.baseUrl = QUrl("http://example.com/models");
    const auto plain = load();
    ASSERT_FALSE(plain.ok());
    EXPECT_NE(std::string(plain.error()->what()).find("only HTTPS"), std::string::npos);
    EXPECT_EQ(server->requests, 0);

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
    const auto catalog = WhisperModelCatalog::builtIn();
    const auto tiny = catalog.find("openai_whisper-tiny");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->fileName, "ggml-tiny.bin");
    EXPECT_EQ(tiny->size, 77691713);
    EXPECT_EQ(tiny->sha256Hex, "be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21");
    EXPECT_TRUE(catalog.find("openai_whisper-base"));
    EXPECT_TRUE(catalog.find("openai_whisper-small"));
    EXPECT_EQ(WhisperModelDownloader({}).baseUrl().toString().startsWith("https://"), qEnvironmentVariableIsEmpty("LIRRA_WHISPER_MODEL_BASE_URL"));
}

// The README and the language-model client allow plain http only to a literal loopback address;
// the name "localhost" is refused before anything is asked of the server behind it.
TEST_F(WhisperModelDownloaderTest, PlainHttpToTheNameLocalhostIsRefused)
{
    QUrl byName = config.baseUrl;
    byName.setHost("localhost");
    config.baseUrl = byName;
    const auto refused = load();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error()->kind(), WhisperError::Kind::Download);
    EXPECT_NE(std::string(refused.error()->what()).find("literal loopback address"), std::string::npos);
    EXPECT_EQ(server->requests, 0);
    expectNoModelFile();
}

TEST_F(WhisperModelDownloaderTest, ADownloadedModelIsOwnerOnly)
{
    const auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error()->what();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFile::permissions(folder + "/ggml-test.bin"), ownerOnly);
}

TEST_F(WhisperModelDownloaderTest, AModelFolderThatIsALinkIsNotUsed)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), folder));
    const auto refused = load();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error()->kind(), WhisperError::Kind::Io);
    EXPECT_EQ(server->requests, 0);
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
}
