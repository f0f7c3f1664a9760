/*
 * Maps the local model server's probed status onto availability cases and probes through a given
 * client or a newly made one. Keeps the app's settings opener in one process-wide slot. Words each
 * case for the user with the endpoint and model configured in the environment.
 */
#include "LocalModelAvailability.h"

#include "platform/llm/LocalLanguageModelClient.h"

namespace {

// A function-local static, built on first use, so the setter and openSettings share one opener.
std::function<void()>& settingsOpener()
{
    static std::function<void()> opener;
    return opener;
}

}  // namespace

LocalModelAvailability LocalModelAvailability::fromStatus(const LanguageModelStatus& status)
{
    switch (status.kind) {
    case LanguageModelStatus::Kind::ready:
        return available();
    case LanguageModelStatus::Kind::noServer:
        return serverNotRunning();
    case LanguageModelStatus::Kind::modelMissing:
    case LanguageModelStatus::Kind::modelLoading:
        return modelNotReady();
    // Falls out of the switch, so this kind and any value outside the enumerators become unknown,
    // carrying the status's reason.
    case LanguageModelStatus::Kind::other:
        break;
    }
    return unknown(status.reason);
}

QCoro::Task<LocalModelAvailability> LocalModelAvailability::check(LocalLanguageModelClient& client)
{
    co_return fromStatus(co_await client.probe());
}

QCoro::Task<LocalModelAvailability> LocalModelAvailability::check()
{
    // A client made for this one probe; it lives on the coroutine frame until the probe's answer
    // arrives.
    LocalLanguageModelClient client;
    co_return fromStatus(co_await client.probe());
}

void LocalModelAvailability::setSettingsOpener(std::function<void()> opener)
{
    settingsOpener() = std::move(opener);
}

void LocalModelAvailability::openSettings()
{
    // An empty opener, as before any call to setSettingsOpener, makes this do nothing.
    if (settingsOpener())
        settingsOpener()();
}

QString LocalModelAvailability::message() const
{
    // The sentences name what runs here: the local model server at its configured address
    // and the model it must serve.
    const LocalLanguageModelClient::Config config = LocalLanguageModelClient::configFromEnvironment();
    const QString address = config.endpoint.toString();
    const QString& model = config.model;
    switch (m_kind) {
    case Kind::available:
        return QStringLiteral("Your computer is ready for local AI processing with %1.").arg(model);
    case Kind::deviceNotEligible:
        return QStringLiteral("This computer cannot run the local language model %1.").arg(model);
    case Kind::serverNotRunning:
        return QStringLiteral("Start the local model server at %1 to use AI features.").arg(address);
    case Kind::modelNotReady:
        return QStringLiteral("The local model server does not have %1 ready yet. Pull it there (for example: ollama pull %1); this may take a few minutes.").arg(model);
    case Kind::unsupportedOS:
        return QStringLiteral("Lirra Notes requires a newer system for local AI features.");
    case Kind::unknown:
        return QStringLiteral("The local language model is unavailable: ") + m_reason;
    }
    return {};
}
