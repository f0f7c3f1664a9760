/*
 * Maps each audio source case to the string stored in settings, back from that string, and to its
 * translated label for the settings window. fromString hands allCases and toString to
 * enumFromString, so a new case needs a line in both switches to be stored, read and shown.
 */
#include "AudioSourceSetting.h"

#include "platform/foundation/EnumStrings.h"

#include <QCoreApplication>

namespace AudioSourceSettings {

QString toString(AudioSourceSetting s)
{
    switch (s) {
    case AudioSourceSetting::systemAndMic: return QStringLiteral("systemAndMic");
    case AudioSourceSetting::systemOnly: return QStringLiteral("systemOnly");
    case AudioSourceSetting::micOnly: return QStringLiteral("micOnly");
    }
    // Reached only for a value outside the three cases; the empty result names no stored case.
    return {};
}

std::optional<AudioSourceSetting> fromString(const QString& s)
{
    return enumFromString(allCases, toString, s);
}

QString label(AudioSourceSetting s)
{
    switch (s) {
    case AudioSourceSetting::systemAndMic: return QCoreApplication::translate("Settings", "System Audio + Mic");
    case AudioSourceSetting::systemOnly: return QCoreApplication::translate("Settings", "System Audio Only");
    case AudioSourceSetting::micOnly: return QCoreApplication::translate("Settings", "Mic Only");
    }
    return {};
}

}  // namespace AudioSourceSettings
