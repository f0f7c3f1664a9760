#include "TranscriptionBackendSetting.h"

#include <QCoreApplication>

namespace TranscriptionBackendSettings {

QString toString(TranscriptionBackendSetting s)
{
    switch (s) {
    case TranscriptionBackendSetting::automatic: return QStringLiteral("automatic");
    case TranscriptionBackendSetting::appleIntelligence: return QStringLiteral("appleIntelligence");
    case TranscriptionBackendSetting::whisper: return QStringLiteral("whisper");
    }
    return {};
}

std::optional<TranscriptionBackendSetting> fromString(const QString& s)
{
    for (TranscriptionBackendSetting c : allCases)
        if (toString(c) == s)
            return c;
    return std::nullopt;
}

QString label(TranscriptionBackendSetting s)
{
    switch (s) {
    case TranscriptionBackendSetting::automatic: return QCoreApplication::translate("Settings", "Automatic");
    case TranscriptionBackendSetting::appleIntelligence: return QCoreApplication::translate("Settings", "Apple Intelligence");
    case TranscriptionBackendSetting::whisper: return QCoreApplication::translate("Settings", "Whisper (on-device)");
    }
    return {};
}

}  // namespace TranscriptionBackendSettings
