#pragma once

#include "platform/llm/LanguageModelStatus.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>

class LocalLanguageModelClient;

// Whether the local language model that writes the enhanced notes can be used, with a user
// sentence for each state. Holds no state: every check asks the server anew.
class LocalModelAvailability {
public:
    enum class Kind { unknown, available, deviceNotEligible, serverNotRunning, modelNotReady, unsupportedOS };

    static LocalModelAvailability unknown(const QString& reason) { return {Kind::unknown, reason}; }
    static LocalModelAvailability available() { return {Kind::available, {}}; }
    static LocalModelAvailability deviceNotEligible() { return {Kind::deviceNotEligible, {}}; }
    static LocalModelAvailability serverNotRunning() { return {Kind::serverNotRunning, {}}; }
    static LocalModelAvailability modelNotReady() { return {Kind::modelNotReady, {}}; }
    static LocalModelAvailability unsupportedOS() { return {Kind::unsupportedOS, {}}; }

    // The server's state mapped onto the cases: no server means the feature is not enabled,
    // a missing or loading model is not ready, anything else is unknown with its reason.
    // Never gives unsupportedOS or deviceNotEligible.
    static LocalModelAvailability fromStatus(const LanguageModelStatus& status);

    // A fresh probe of the server. Asynchronous, unlike a platform flag read: the answer comes
    // over a loopback socket and the UI must not wait on it.
    static QCoro::Task<LocalModelAvailability> check(LocalLanguageModelClient& client);
    static QCoro::Task<LocalModelAvailability> check();

    // There is no system settings page for the model on this platform; the app shell installs
    // what opens its own settings window. Without one nothing happens.
    static void setSettingsOpener(std::function<void()> opener);
    static void openSettings();

    Kind kind() const { return m_kind; }
    const QString& reason() const { return m_reason; }
    QString message() const;

    friend bool operator==(const LocalModelAvailability& a, const LocalModelAvailability& b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::unknown || a.m_reason == b.m_reason);
    }

private:
    LocalModelAvailability(Kind kind, QString reason) : m_kind(kind), m_reason(std::move(reason)) {}

    Kind m_kind;
    QString m_reason;
};
