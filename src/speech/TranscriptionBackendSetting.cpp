/*
 * Converts the engine setting to and from its stored string, and to the label shown in Settings.
 */
#include "TranscriptionBackendSetting.h"

#include "platform/foundation/EnumStrings.h"

#include <QCoreApplication>

namespace TranscriptionBackendSettings {

QString toString(TranscriptionBackendSetting s)
{
    switch (s) {
    case TranscriptionBackendSetting::automatic: return QStringLiteral("automatic");
    case TranscriptionBackendSetting::appleIntelligence: return QStringLiteral("appleIntelligence");
    case TranscriptionBackendSetting::whisper: return QStringLiteral("whisper");
    }
    // Reached only for a value outside the three enumerators; it gives an empty string, which
    // matches no stored setting.
    return {};
}

std::optional<TranscriptionBackendSetting> fromString(const QString& s)
{
    // Reading depends on toString, so the stored strings and the parsed ones are the same
    // spellings.
    return enumFromString(allCases, toString, s);
}

QString label(TranscriptionBackendSetting s)
{
    switch (s) {
    case TranscriptionBackendSetting::automatic: return QCoreApplication::translate("Settings", "Automatic");
    // The stored appleIntelligence case is shown to the user as PocketSphinx; translations use the
    // "Settings" context.
    case TranscriptionBackendSetting::appleIntelligence: return QCoreApplication::translate("Settings", "PocketSphinx");
    case TranscriptionBackendSetting::whisper: return QCoreApplication::translate("Settings", "Whisper");
    }
    return {};
}

}  // namespace TranscriptionBackendSettings
