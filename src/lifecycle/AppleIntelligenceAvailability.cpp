/*
 * Maps a language-model server probe onto the availability kinds the app shows, and holds one
 * process-wide callback that opens the relevant settings. check probes a client and passes the
 * status to fromStatus; message turns the resulting kind into user-facing text.
 */
#include "AppleIntelligenceAvailability.h"

#include "platform/llm/LocalLanguageModelClient.h"

namespace {

std::function<void()>& settingsOpener()
{
    // A function-local static exists at first use whatever the order of static initialisation; it
    // stays empty until setSettingsOpener is called.
    static std::function<void()> opener;
    return opener;
}

}  // namespace

AppleIntelligenceAvailability AppleIntelligenceAvailability::fromStatus(const LanguageModelStatus& status)
{
    switch (status.kind) {
    case LanguageModelStatus::Kind::ready:
        return available();
    case LanguageModelStatus::Kind::noServer:
        return appleIntelligenceNotEnabled();
    case LanguageModelStatus::Kind::modelMissing:
    case LanguageModelStatus::Kind::modelLoading:
        return modelNotReady();
    // Any other status ends below as unknown, carrying the probe's reason into message().
    case LanguageModelStatus::Kind::other:
        break;
    }
    return unknown(status.reason);
}

QCoro::Task<AppleIntelligenceAvailability> AppleIntelligenceAvailability::check(LocalLanguageModelClient& client)
{
    co_return fromStatus(co_await client.probe());
}

QCoro::Task<AppleIntelligenceAvailability> AppleIntelligenceAvailability::check()
{
    // The client is a local of the coroutine, so it lives in the coroutine frame until the probe
    // answers.
    LocalLanguageModelClient client;
    co_return fromStatus(co_await client.probe());
}

void AppleIntelligenceAvailability::setSettingsOpener(std::function<void()> opener)
{
    settingsOpener() = std::move(opener);
}

void AppleIntelligenceAvailability::openSettings()
{
    // With no opener set, the call does nothing.
    if (settingsOpener())
        settingsOpener()();
}

QString AppleIntelligenceAvailability::message() const
{
    switch (m_kind) {
    case Kind::available:
        return QStringLiteral("Your device is ready for on-device AI processing.");
    case Kind::deviceNotEligible:
        return QStringLiteral("Apple Intelligence requires an Apple Silicon Mac (M1 or later).");
    case Kind::appleIntelligenceNotEnabled:
        return QStringLiteral("Enable Apple Intelligence in System Settings \u2192 Apple Intelligence & Siri to use AI features.");
    case Kind::modelNotReady:
        return QStringLiteral("The on-device model is still downloading. This may take a few minutes after enabling Apple Intelligence.");
    case Kind::unsupportedOS:
        return QStringLiteral("Lirra Notes requires macOS 26 (Tahoe) or later for on-device AI features.");
    case Kind::unknown:
        return QStringLiteral("Apple Intelligence is unavailable: ") + m_reason;
    }
    return {};
}
