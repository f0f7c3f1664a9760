#pragma once

#include "platform/async/CancellationToken.h"
#include "platform/llm/LanguageModelStatus.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

// Client of a local OpenAI-compatible chat-completions server (Ollama, llama.cpp's server, ...).
// Meeting content goes over this connection, so only plain http on a literal loopback address
// is accepted, no proxy is used and redirects are refused. Prompts and answers are never
// logged. Main thread only.
class LocalLanguageModelClient {
public:
    static constexpr const char* kEndpointVariable = "LIRRA_LLM_ENDPOINT";
    static constexpr const char* kModelVariable = "LIRRA_LLM_MODEL";
    static constexpr const char* kTimeoutVariable = "LIRRA_LLM_TIMEOUT";  // whole seconds
    // The model's context in tokens, for a server that does not tell it.
    static constexpr const char* kContextVariable = "LIRRA_LLM_CONTEXT";
    static constexpr const char* kDefaultEndpoint = "http://127.0.0.1:11434/v1";
    static constexpr const char* kDefaultModel = "llama3.2:3b";
    static constexpr std::chrono::seconds kDefaultRequestTimeout{300};
    // What LIRRA_LLM_TIMEOUT may ask for; anything else is refused at start-up, with a warning.
    static constexpr std::chrono::seconds kMinRequestTimeout{1};
    static constexpr std::chrono::seconds kMaxRequestTimeout{24 * 60 * 60};
    // The availability probe answers a user waiting on the onboarding page: keep it short.
    static constexpr std::chrono::seconds kDefaultProbeTimeout{3};
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;
    // A context that a server which does not say otherwise surely has: the smallest that local
    // model servers use by default (Ollama's for a model without its own num_ctx).
    static constexpr int kDefaultContextTokens = 2048;
    // What a context read from a server or LIRRA_LLM_CONTEXT may be.
    static constexpr int kMinContextTokens = 512;
    static constexpr int kMaxContextTokens = 10'000'000;

    struct Config {
        QUrl endpoint;  // the API base, e.g. http://127.0.0.1:11434/v1
        QString model;
        std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout;
        std::chrono::milliseconds probeTimeout = kDefaultProbeTimeout;
        // The context to assume where the server does not tell it; kDefaultContextTokens when unset.
        std::optional<int> contextTokens;
    };

    // Endpoint, model, time limit and context from the environment variables above, defaults
    // otherwise.
    static Config configFromEnvironment();
    // The time limit a LIRRA_LLM_TIMEOUT text asks for: whole seconds from kMinRequestTimeout
    // to kMaxRequestTimeout. Nothing for an empty text, and nothing with a warning for any other.
    static std::optional<std::chrono::seconds> timeoutFromText(const QString& text);
    // The context a LIRRA_LLM_CONTEXT text asks for: a whole number of tokens from
    // kMinContextTokens to kMaxContextTokens. Nothing for an empty text, and nothing with a
    // warning for any other.
    static std::optional<int> contextFromText(const QString& text);
    // Plain http, a literal loopback IP address (127.0.0.0/8 or ::1), no user information.
    static bool isAllowedEndpoint(const QUrl& endpoint);
    // A cautious count of the tokens `text` takes: a model's tokenizer makes no more of it.
    // Every word counts one token for each three letters or digits begun, every punctuation
    // mark one, every character outside ASCII two, white space beyond a single one a third.
    static int estimateTokens(const QString& text);

    explicit LocalLanguageModelClient(Config config = configFromEnvironment());
    ~LocalLanguageModelClient();
    LocalLanguageModelClient(const LocalLanguageModelClient&) = delete;
    LocalLanguageModelClient& operator=(const LocalLanguageModelClient&) = delete;

    const Config& config() const { return m_config; }

    // One chat-completions request with the instructions as the system message and JSON-schema
    // constrained output; returns the answer object after checking it against `schema`.
    // Throws LanguageModelError, or async::CancelledError when `token` is cancelled.
    QCoro::Task<QJsonObject> generateJson(QString instructions, QString prompt, QString schemaName,
                                          QJsonObject schema, double temperature,
                                          async::CancellationToken token = {});

    // The answer object of a chat-completions body, checked against `schema`; throws
    // LanguageModelError (malformed, truncated or schema mismatch).
    static QJsonObject readAnswer(const QByteArray& body, const QJsonObject& schema);

    // Reads the server's model list and says whether the configured model can answer.
    QCoro::Task<LanguageModelStatus> probe();

    // The number of tokens the model's context holds, prompt and answer together, as the server
    // tells it: Ollama's num_ctx for the model (without one the configured context, but no more
    // than the model's own context length), or llama.cpp's server's n_ctx. Where neither
    // answers, the configured context. Throws async::CancelledError only.
    QCoro::Task<int> contextLength(async::CancellationToken token = {});

private:
    struct Response {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<Response> send(QUrl url, QByteArray body, std::chrono::milliseconds timeout,
                               async::CancellationToken token);
    QUrl apiUrl(const QString& path) const;
    // The server's own root (the API base without its "/v1"), where its native calls live.
    QUrl serverUrl(const QString& path) const;

    Config m_config;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
