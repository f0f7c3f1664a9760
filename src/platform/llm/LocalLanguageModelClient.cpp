/*
 * Talks to a language-model server on a loopback address over its OpenAI-style HTTP interface,
 * sharing one network manager and one Config across all requests. send is the single way out to
 * the network: it refuses endpoints that are not literal loopback http URLs, enforces the time
 * limit, the size limit and cancellation, and turns transport failures into LanguageModelError.
 * generateJson builds a chat-completion request carrying a JSON schema, sends it and hands the
 * body to readAnswer, which unwraps the message content and checks it against the schema; the
 * heavy JSON work runs on a worker thread. probe reads the model list to see whether the
 * configured model is there, and contextLength asks an Ollama route first and a llama.cpp route
 * second for the context size, falling back to the configured figure.
 */
#include "LocalLanguageModelClient.h"

#include "platform/async/CancelledError.h"
#include "platform/async/OnWorker.h"
#include "platform/llm/JsonSchemaValidator.h"
#include "platform/llm/LanguageModelError.h"
#include "platform/foundation/Logging.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

using Kind = LanguageModelError::Kind;

// A body of up to kMaxAnswerBytes read off the main thread: the object it holds, or an empty one.
QCoro::Task<QJsonObject> parsedObject(QByteArray body)
{
    // An unreadable body, or one whose top level is not an object such as an array, comes back as
    // an empty object, so callers simply find their keys missing.
    co_return co_await async::onWorker([body = std::move(body)] { return QJsonDocument::fromJson(body).object(); });
}

// Any other error shape, or a body that is not JSON, gives an empty string, which generateJson
// treats as no message. The 200-character cut keeps a long server text out of the error.
QString serverMessage(const QByteArray& body)
{
    // Error bodies of the usual servers: {"error": "text"} or {"error": {"message": "text"}}.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isString())
        return error.toString().left(200);
    return error.toObject().value(QLatin1String("message")).toString().left(200);
}

}  // namespace

// Blank or unset variables fall back to the defaults. An unusable timeout keeps the requestTimeout
// the Config already holds, and an unusable context leaves contextTokens empty, so contextLength
// uses kDefaultContextTokens as its configured figure.
LocalLanguageModelClient::Config LocalLanguageModelClient::configFromEnvironment()
{
    Config config;
    const QString endpoint = qEnvironmentVariable(kEndpointVariable).trimmed();
    config.endpoint = QUrl(endpoint.isEmpty() ? QString::fromLatin1(kDefaultEndpoint) : endpoint);
    const QString model = qEnvironmentVariable(kModelVariable).trimmed();
    config.model = model.isEmpty() ? QString::fromLatin1(kDefaultModel) : model;
    if (const auto timeout = timeoutFromText(qEnvironmentVariable(kTimeoutVariable)))
        config.requestTimeout = *timeout;
    config.contextTokens = contextFromText(qEnvironmentVariable(kContextVariable));
    return config;
}

// Only an empty text is passed over without a word. Text such as "8k" fails toLongLong, a number
// outside the inclusive range fails the bound test, and both are logged before nothing is
// returned.
std::optional<int> LocalLanguageModelClient::contextFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong tokens = trimmed.toLongLong(&ok);
    if (ok && tokens >= kMinContextTokens && tokens <= kMaxContextTokens)
        return int(tokens);
    qCWarning(lcApp, "%s=%s is not a whole number of tokens from %d to %d; the server's own figure or %d is used.",
              kContextVariable, logExcerpt(trimmed).constData(), kMinContextTokens, kMaxContextTokens, kDefaultContextTokens);
    return std::nullopt;
}

int LocalLanguageModelClient::estimateTokens(const QString& text)
{
    // Tokenizers of current models put a short word, or three letters of a longer one, into a
    // token, a punctuation mark into one of its own, and a character outside ASCII into one or
    // two; a space joins the word after it, further white space comes in runs.
    qint64 tokens = 0;
    qint64 word = 0;
    qint64 space = 0;
    // Worked through "Hello, world": the comma closes a word of 5 for (5+2)/3 = 2 tokens and adds
    // 1 of its own. The single space costs nothing when "world" starts, and "world" closes at the
    // end for 2 more, 5 in all.
    auto endWord = [&] {
        tokens += (word + 2) / 3;
        word = 0;
    };
    auto endSpace = [&] {
        // A single space is free, and a run of n costs (n+1)/3: two, three or four spaces cost one
        // token, five cost two.
        if (space > 1)
            tokens += (space + 1) / 3;
        space = 0;
    };
    // Counting code points instead of UTF-16 units makes a character outside the Basic
    // Multilingual Plane one character costing two tokens, not two characters.
    for (const char32_t c : text.toUcs4()) {
        // The ASCII test comes first because std::isalnum and std::isspace are defined only for
        // values of an unsigned char.
        if (c < 0x80 && (std::isalnum(int(c)) || c == U'_')) {
            endSpace();
            ++word;
        } else if (c < 0x80 && std::isspace(int(c))) {
            endWord();
            ++space;
        } else {
            endWord();
            endSpace();
            tokens += c < 0x80 ? 1 : 2;
        }
    }
    endWord();
    endSpace();
    // Counting in 64 bits and capping at the int maximum keeps a huge text from wrapping to a
    // negative estimate.
    return int(std::min<qint64>(tokens, std::numeric_limits<int>::max()));
}

std::optional<std::chrono::seconds> LocalLanguageModelClient::timeoutFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong seconds = trimmed.toLongLong(&ok);
    // Both bounds are inclusive. Outside them, or on text such as "30s" that is not a whole
    // number, the warning is logged and nothing is returned, so the caller keeps its default.
    if (ok && seconds >= kMinRequestTimeout.count() && seconds <= kMaxRequestTimeout.count())
        return std::chrono::seconds(seconds);
    qCWarning(lcApp, "%s=%s is not a whole number of seconds from %lld to %lld; the default of %lld seconds is used.",
              kTimeoutVariable, logExcerpt(trimmed).constData(), static_cast<long long>(kMinRequestTimeout.count()),
              static_cast<long long>(kMaxRequestTimeout.count()), static_cast<long long>(kDefaultRequestTimeout.count()));
    return std::nullopt;
}

bool LocalLanguageModelClient::isAllowedEndpoint(const QUrl& endpoint)
{
    // Only plain http without a user name or password passes; https, a URL with credentials and an
    // invalid URL are all refused.
    if (!endpoint.isValid() || endpoint.scheme() != QLatin1String("http") || !endpoint.userInfo().isEmpty())
        return false;
    // A literal address only: a name could resolve elsewhere.
    QHostAddress address;
    if (!address.setAddress(endpoint.host()))
        return false;
    return address.isLoopback();
}

LocalLanguageModelClient::LocalLanguageModelClient(Config config)
    : m_config(std::move(config)), m_network(std::make_unique<QNetworkAccessManager>())
{
    // Never hand meeting content to a proxy from the environment.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // Redirects are not followed, so send receives a 3xx answer itself and refuses it instead of
    // going on to another address.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The endpoint must stay plain http, so no remembered strict-transport policy may upgrade it
    // to https.
    m_network->setStrictTransportSecurityEnabled(false);
}

LocalLanguageModelClient::~LocalLanguageModelClient() = default;

QUrl LocalLanguageModelClient::apiUrl(const QString& path) const
{
    QUrl url = m_config.endpoint;
    QString base = url.path();
    // Trailing slashes are dropped before the path is added: an endpoint path of "/v1/" with
    // "/chat/completions" gives "/v1/chat/completions".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QUrl LocalLanguageModelClient::serverUrl(const QString& path) const
{
    QUrl url = m_config.endpoint;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.endsWith(QLatin1String("/v1")))
        base.chop(3);
    url.setPath(base + path);
    return url;
}

QCoro::Task<LocalLanguageModelClient::Response> LocalLanguageModelClient::send(
    QUrl url, QByteArray body, std::chrono::milliseconds timeout, async::CancellationToken token)
{
    // The check runs on every request, including the routes built by serverUrl, before anything
    // goes out. A cancelled token then stops the request before it is made.
    if (!isAllowedEndpoint(url))
        throw LanguageModelError(Kind::endpointRefused,
                                 QStringLiteral("The language model endpoint must be a loopback address such as http://127.0.0.1:11434/v1."));
    token.throwIfCancelled();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = nullptr;
    // A null body selects GET, as probe and the /props request pass a default QByteArray; any
    // other body is POSTed as JSON.
    if (body.isNull()) {
        reply = m_network->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = m_network->post(request, body);
    }
    // The owner schedules the reply's deletion on every way out of the coroutine, including the
    // exceptions thrown below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });

    // These flags live in the coroutine frame. The lambdas set them before aborting, because an
    // aborted reply looks the same whatever aborted it, and only the flags tell the cause
    // afterwards.
    bool timedOut = false;
    bool tooLarge = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // Qt's timer holds an int of milliseconds: a longer limit would wrap round, not wait longer.
    timer.start(std::clamp<std::chrono::milliseconds>(timeout, std::chrono::milliseconds(1), kMaxRequestTimeout));
    // received counts every byte so far, so the limit covers the whole body. tooLarge makes the
    // abort happen only once.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > kMaxAnswerBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // Cancellation also aborts the reply. The registration is dropped right after the wait, so a
    // later cancel no longer reaches this reply.
    auto registration = token.onCancelled(reply, [reply] { reply->abort(); });

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    timer.stop();
    registration.reset();

    // Cancellation is checked before the timeout and size flags, and all three before the status.
    // Each of them aborts the reply, which would otherwise read as a status-0 transport failure.
    if (token.isCancelled())
        throw async::CancelledError();
    if (timedOut)
        throw LanguageModelError(Kind::timeout, QStringLiteral("The language model did not answer in time."));
    if (tooLarge)
        throw LanguageModelError(Kind::tooLarge, QStringLiteral("The language model's answer is too large."));

    Response response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only redirects are refused here; other statuses such as 404 or 500 are returned for the
    // caller to judge.
    if (response.status >= 300 && response.status < 400)
        throw LanguageModelError(Kind::redirectRefused,
                                 QStringLiteral("The language model server answered with a redirect, which is refused."));
    response.body = reply->readAll();
    // Status 0 means no HTTP answer arrived at all. A refused connection means nothing listens
    // (noServer), and every other failure is unreachable.
    if (response.status == 0) {
        if (reply->error() == QNetworkReply::ConnectionRefusedError)
            throw LanguageModelError(Kind::noServer,
                                     QStringLiteral("No language model server answers at %1.").arg(m_config.endpoint.toString()));
        throw LanguageModelError(Kind::unreachable,
                                 QStringLiteral("The language model server could not be reached: %1").arg(reply->errorString()));
    }
    co_return response;
}

QCoro::Task<QJsonObject> LocalLanguageModelClient::generateJson(QString instructions, QString prompt, QString schemaName,
                                                                QJsonObject schema, double temperature,
                                                                async::CancellationToken token)
{
    // A prompt can be as long as the model's context: the request is written off the main thread too.
    QByteArray body = co_await async::onWorker([model = m_config.model, instructions = std::move(instructions),
                                                prompt = std::move(prompt), schemaName, schema, temperature] {
        // With "strict" the server is asked to keep to the schema, but readAnswer still checks the
        // answer itself. "stream" false makes the whole completion arrive as one body for
        // readAnswer to parse.
        QJsonObject jsonSchema{{"name", schemaName}, {"strict", true}, {"schema", schema}};
        QJsonObject request{
            {"model", model},
            {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", instructions}},
                                    QJsonObject{{"role", "user"}, {"content", prompt}}}},
            {"temperature", temperature},
            {"stream", false},
            {"response_format", QJsonObject{{"type", "json_schema"}, {"json_schema", jsonSchema}}},
        };
        return QJsonDocument(request).toJson(QJsonDocument::Compact);
    });
    // Writing a long request can take time, so a cancel during it stops the call before anything
    // is sent.
    token.throwIfCancelled();
    Response response = co_await send(apiUrl(QStringLiteral("/chat/completions")), std::move(body), m_config.requestTimeout, token);
    // Every status other than 200 fails. A body {"error": "bad request"} with status 400 gives
    // "...answered with status 400: bad request".
    if (response.status != 200) {
        QByteArray errorBody = response.body;
        const QString message = co_await async::onWorker([errorBody = std::move(errorBody)] { return serverMessage(errorBody); });
        throw LanguageModelError(Kind::httpStatus,
                                 message.isEmpty() ? QStringLiteral("The language model server answered with status %1.").arg(response.status)
                                                   : QStringLiteral("The language model server answered with status %1: %2")
                                                         .arg(response.status).arg(message));
    }

    // An answer may be megabytes of JSON: read and check it where the window does not wait.
    QJsonObject answer = co_await async::onWorker([answerBody = std::move(response.body), schema] { return readAnswer(answerBody, schema); });
    // An answer read while a cancel came in is discarded instead of returned.
    token.throwIfCancelled();
    co_return answer;
}

QJsonObject LocalLanguageModelClient::readAnswer(const QByteArray& body, const QJsonObject& schema)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A missing choices array, message or content falls through to empty values, so every wrong
    // shape, like an outer parse error, ends in the single malformedAnswer test below.
    const QJsonArray choices = document.object().value(QLatin1String("choices")).toArray();
    const QJsonObject choice = choices.isEmpty() ? QJsonObject() : choices.first().toObject();
    const QJsonValue content = choice.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    if (parseError.error != QJsonParseError::NoError || !content.isString())
        throw LanguageModelError(Kind::malformedAnswer, QStringLiteral("The language model's answer is not a chat completion."));
    // finish_reason "length" is tested before the content is parsed, so an answer cut off at the
    // token limit is reported as truncated even if its partial text happens to parse.
    if (choice.value(QLatin1String("finish_reason")).toString() == QLatin1String("length"))
        throw LanguageModelError(Kind::truncatedAnswer, QStringLiteral("The language model's answer was cut off."));

    // Trimming lets the startsWith('{') test below see the first real character, and makes an
    // unfinished text end where its error offset points.
    const QByteArray text = content.toString().toUtf8().trimmed();
    const QJsonDocument answer = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A JSON text that simply stops is an answer the model did not finish.
        const bool unterminated = parseError.error == QJsonParseError::UnterminatedObject
            || parseError.error == QJsonParseError::UnterminatedArray || parseError.error == QJsonParseError::UnterminatedString;
        // Only an object is taken as unfinished. Either an unterminated error kind or an error
        // offset at or past the last byte marks a text that simply stops; a text starting with '['
        // is always malformedAnswer.
        if (text.startsWith('{') && (unterminated || parseError.offset >= text.size()))
            throw LanguageModelError(Kind::truncatedAnswer, QStringLiteral("The language model's answer is incomplete JSON."));
        throw LanguageModelError(Kind::malformedAnswer, QStringLiteral("The language model's answer is not valid JSON."));
    }
    // An array is passed on as an array so that a schema of type object rejects it with a message,
    // instead of seeing an empty object.
    if (auto problem = JsonSchemaValidator::firstProblem(answer.isObject() ? QJsonValue(answer.object()) : QJsonValue(answer.array()), schema))
        throw LanguageModelError(Kind::schemaMismatch, QStringLiteral("The language model's answer does not fit the requested form: %1.").arg(*problem));
    return answer.object();
}

QCoro::Task<LanguageModelStatus> LocalLanguageModelClient::probe()
{
    Response response;
    try {
        // probe passes a default token and the probe time limit, and turns any LanguageModelError
        // into a status instead of letting it escape.
        response = co_await send(apiUrl(QStringLiteral("/models")), QByteArray(), m_config.probeTimeout, {});
    } catch (const LanguageModelError& error) {
        if (error.kind() == Kind::noServer)
            co_return LanguageModelStatus{LanguageModelStatus::Kind::noServer, error.description()};
        co_return LanguageModelStatus{LanguageModelStatus::Kind::other, error.description()};
    }
    // llama.cpp's server answers 503 while it loads its model.
    if (response.status == 503)
        co_return LanguageModelStatus{LanguageModelStatus::Kind::modelLoading, QStringLiteral("The model is loading.")};
    if (response.status != 200)
        co_return LanguageModelStatus{LanguageModelStatus::Kind::other,
                                      QStringLiteral("The language model server answered with status %1.").arg(response.status)};
    // data is the OpenAI-style model list: an array of objects whose id names each model.
    const QJsonValue data = (co_await parsedObject(std::move(response.body))).value(QLatin1String("data"));
    if (!data.isArray())
        co_return LanguageModelStatus{LanguageModelStatus::Kind::other,
                                      QStringLiteral("The language model server's model list is not readable.")};
    // Ollama lists a model pulled without a tag as "<name>:latest".
    const QString wanted = m_config.model;
    for (const QJsonValue& entry : data.toArray()) {
        const QString id = entry.toObject().value(QLatin1String("id")).toString();
        // A configured "llama3" also matches "llama3:latest", but a tagged "llama3:8b" must match
        // exactly.
        if (id == wanted || (!wanted.contains(QLatin1Char(':')) && id == wanted + QLatin1String(":latest")))
            co_return LanguageModelStatus{LanguageModelStatus::Kind::ready, {}};
    }
    co_return LanguageModelStatus{LanguageModelStatus::Kind::modelMissing,
                                  QStringLiteral("The model %1 is not installed on the server.").arg(wanted)};
}

namespace {

// A context figure a server gave, when it is one.
std::optional<int> contextFigure(const QJsonValue& value)
{
    // A value that is not a number reads as -1 and goes through the same range test. A fraction is
    // cut off, so 4096.5 gives 4096.
    const double n = value.toDouble(-1);
    if (n >= LocalLanguageModelClient::kMinContextTokens && n <= LocalLanguageModelClient::kMaxContextTokens)
        return int(n);
    return std::nullopt;
}

// Ollama's "parameters" text holds one "name value" pair a line; num_ctx is the context its
// runner gets for the model.
std::optional<int> numCtx(const QString& parameters)
{
    // Lines of other than two words are skipped. The first num_ctx line decides even when its
    // figure is out of range, and a non-numeric figure reads as 0 before the range test.
    for (const QString& line : parameters.split(QLatin1Char('\n'))) {
        const QStringList words = line.simplified().split(QLatin1Char(' '));
        if (words.size() == 2 && words[0] == QLatin1String("num_ctx"))
            return contextFigure(QJsonValue(words[1].toDouble()));
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<int> LocalLanguageModelClient::contextLength(async::CancellationToken token)
{
    // The configured figure serves only as a fallback and as a ceiling on a model's own limit. A
    // context the server says it actually runs with is returned as it stands.
    const int configured = m_config.contextTokens.value_or(kDefaultContextTokens);

    // Ollama's model information.
    Response show;
    // A LanguageModelError here, such as no server or a refused endpoint, is treated like a
    // non-200 answer: the Ollama route is skipped.
    try {
        const QJsonObject request{{"model", m_config.model}, {"name", m_config.model}};
        show = co_await send(serverUrl(QStringLiteral("/api/show")), QJsonDocument(request).toJson(QJsonDocument::Compact),
                             m_config.probeTimeout, token);
    } catch (const LanguageModelError&) {
        show = {};  // nothing answers there: another kind of server
    }
    // On Ollama an explicit num_ctx wins. Otherwise a context_length of 131072 with a configured
    // 4096 gives 4096. An answer with either key but no usable figure returns the configured one
    // without trying /props.
    if (show.status == 200) {
        const QJsonObject object = co_await parsedObject(std::move(show.body));
        if (const auto set = numCtx(object.value(QLatin1String("parameters")).toString()))
            co_return *set;
        const QJsonObject info = object.value(QLatin1String("model_info")).toObject();
        for (auto it = info.begin(); it != info.end(); ++it) {
            // The model's own limit; the runner still gives it only its default context.
            if (it.key().endsWith(QLatin1String(".context_length"))) {
                if (const auto own = contextFigure(it.value()))
                    co_return std::min(configured, *own);
            }
        }
        if (object.contains(QLatin1String("model_info")) || object.contains(QLatin1String("parameters")))
            co_return configured;
    }

    // llama.cpp's server properties.
    Response props;
    try {
        props = co_await send(serverUrl(QStringLiteral("/props")), QByteArray(), m_config.probeTimeout, token);
    } catch (const LanguageModelError&) {
        props = {};
    }
    if (props.status == 200) {
        const QJsonObject object = co_await parsedObject(std::move(props.body));
        // The n_ctx inside default_generation_settings is preferred; a top-level n_ctx is read
        // only when that key is absent.
        const QJsonValue settings = object.value(QLatin1String("default_generation_settings")).toObject().value(QLatin1String("n_ctx"));
        if (const auto n = contextFigure(settings.isUndefined() ? object.value(QLatin1String("n_ctx")) : settings))
            co_return *n;
    }
    co_return configured;
}
