#include "LocalLanguageModelClient.h"

#include "platform/async/CancelledError.h"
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

namespace {

using Kind = LanguageModelError::Kind;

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

LocalLanguageModelClient::Config LocalLanguageModelClient::configFromEnvironment()
{
    Config config;
    const QString endpoint = qEnvironmentVariable(kEndpointVariable).trimmed();
    config.endpoint = QUrl(endpoint.isEmpty() ? QString::fromLatin1(kDefaultEndpoint) : endpoint);
    const QString model = qEnvironmentVariable(kModelVariable).trimmed();
    config.model = model.isEmpty() ? QString::fromLatin1(kDefaultModel) : model;
    if (const auto timeout = timeoutFromText(qEnvironmentVariable(kTimeoutVariable)))
        config.requestTimeout = *timeout;
    return config;
}

std::optional<std::chrono::seconds> LocalLanguageModelClient::timeoutFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong seconds = trimmed.toLongLong(&ok);
    if (ok && seconds >= kMinRequestTimeout.count() && seconds <= kMaxRequestTimeout.count())
        return std::chrono::seconds(seconds);
    qCWarning(lcApp, "%s=%s is not a whole number of seconds from %lld to %lld; the default of %lld seconds is used.",
              kTimeoutVariable, logExcerpt(trimmed).constData(), static_cast<long long>(kMinRequestTimeout.count()),
              static_cast<long long>(kMaxRequestTimeout.count()), static_cast<long long>(kDefaultRequestTimeout.count()));
    return std::nullopt;
}

bool LocalLanguageModelClient::isAllowedEndpoint(const QUrl& endpoint)
{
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
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setStrictTransportSecurityEnabled(false);
}

LocalLanguageModelClient::~LocalLanguageModelClient() = default;

QUrl LocalLanguageModelClient::apiUrl(const QString& path) const
{
    QUrl url = m_config.endpoint;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QCoro::Task<LocalLanguageModelClient::Response> LocalLanguageModelClient::send(
    QUrl url, QByteArray body, std::chrono::milliseconds timeout, async::CancellationToken token)
{
    if (!isAllowedEndpoint(url))
        throw LanguageModelError(Kind::endpointRefused,
                                 QStringLiteral("The language model endpoint must be a loopback address such as http://127.0.0.1:11434/v1."));
    token.throwIfCancelled();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = nullptr;
    if (body.isNull()) {
        reply = m_network->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = m_network->post(request, body);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });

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
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > kMaxAnswerBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    auto registration = token.onCancelled(reply, [reply] { reply->abort(); });

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    timer.stop();
    registration.reset();

    if (token.isCancelled())
        throw async::CancelledError();
    if (timedOut)
        throw LanguageModelError(Kind::timeout, QStringLiteral("The language model did not answer in time."));
    if (tooLarge)
        throw LanguageModelError(Kind::tooLarge, QStringLiteral("The language model's answer is too large."));

    Response response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (response.status >= 300 && response.status < 400)
        throw LanguageModelError(Kind::redirectRefused,
                                 QStringLiteral("The language model server answered with a redirect, which is refused."));
    response.body = reply->readAll();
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
    QJsonObject jsonSchema{{"name", schemaName}, {"strict", true}, {"schema", schema}};
    QJsonObject request{
        {"model", m_config.model},
        {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", instructions}},
                                QJsonObject{{"role", "user"}, {"content", prompt}}}},
        {"temperature", temperature},
        {"stream", false},
        {"response_format", QJsonObject{{"type", "json_schema"}, {"json_schema", jsonSchema}}},
    };
    const Response response = co_await send(apiUrl(QStringLiteral("/chat/completions")),
                                            QJsonDocument(request).toJson(QJsonDocument::Compact),
                                            m_config.requestTimeout, token);
    if (response.status != 200) {
        const QString message = serverMessage(response.body);
        throw LanguageModelError(Kind::httpStatus,
                                 message.isEmpty() ? QStringLiteral("The language model server answered with status %1.").arg(response.status)
                                                   : QStringLiteral("The language model server answered with status %1: %2")
                                                         .arg(response.status).arg(message));
    }

    co_return readAnswer(response.body, schema);
}

QJsonObject LocalLanguageModelClient::readAnswer(const QByteArray& body, const QJsonObject& schema)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonArray choices = document.object().value(QLatin1String("choices")).toArray();
    const QJsonObject choice = choices.isEmpty() ? QJsonObject() : choices.first().toObject();
    const QJsonValue content = choice.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    if (parseError.error != QJsonParseError::NoError || !content.isString())
        throw LanguageModelError(Kind::malformedAnswer, QStringLiteral("The language model's answer is not a chat completion."));
    if (choice.value(QLatin1String("finish_reason")).toString() == QLatin1String("length"))
        throw LanguageModelError(Kind::truncatedAnswer, QStringLiteral("The language model's answer was cut off."));

    const QByteArray text = content.toString().toUtf8().trimmed();
    const QJsonDocument answer = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A JSON text that simply stops is an answer the model did not finish.
        const bool unterminated = parseError.error == QJsonParseError::UnterminatedObject
            || parseError.error == QJsonParseError::UnterminatedArray || parseError.error == QJsonParseError::UnterminatedString;
        if (text.startsWith('{') && (unterminated || parseError.offset >= text.size()))
            throw LanguageModelError(Kind::truncatedAnswer, QStringLiteral("The language model's answer is incomplete JSON."));
        throw LanguageModelError(Kind::malformedAnswer, QStringLiteral("The language model's answer is not valid JSON."));
    }
    if (auto problem = JsonSchemaValidator::firstProblem(answer.isObject() ? QJsonValue(answer.object()) : QJsonValue(answer.array()), schema))
        throw LanguageModelError(Kind::schemaMismatch, QStringLiteral("The language model's answer does not fit the requested form: %1.").arg(*problem));
    return answer.object();
}

QCoro::Task<LanguageModelStatus> LocalLanguageModelClient::probe()
{
    Response response;
    try {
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
    const QJsonValue data = QJsonDocument::fromJson(response.body).object().value(QLatin1String("data"));
    if (!data.isArray())
        co_return LanguageModelStatus{LanguageModelStatus::Kind::other,
                                      QStringLiteral("The language model server's model list is not readable.")};
    // Ollama lists a model pulled without a tag as "<name>:latest".
    const QString wanted = m_config.model;
    for (const QJsonValue& entry : data.toArray()) {
        const QString id = entry.toObject().value(QLatin1String("id")).toString();
        if (id == wanted || (!wanted.contains(QLatin1Char(':')) && id == wanted + QLatin1String(":latest")))
            co_return LanguageModelStatus{LanguageModelStatus::Kind::ready, {}};
    }
    co_return LanguageModelStatus{LanguageModelStatus::Kind::modelMissing,
                                  QStringLiteral("The model %1 is not installed on the server.").arg(wanted)};
}
