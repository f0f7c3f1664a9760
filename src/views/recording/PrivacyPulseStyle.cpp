/*
 * Maps the privacy badge's mode text to how it looks. Each function goes through modeFrom, so text
 * other than the two known modes gets the idle look.
 */
#include "views/recording/PrivacyPulseStyle.h"

PrivacyPulseStyle::Mode PrivacyPulseStyle::modeFrom(const QString& text)
{
    // The match is exact and case-sensitive.
    if (text == QLatin1String("recording"))
        return Mode::recording;
    if (text == QLatin1String("processing"))
        return Mode::processing;
    return Mode::idle;
}

QString PrivacyPulseStyle::label(const QString& mode)
{
    switch (modeFrom(mode)) {
    case Mode::recording:
        return tr("Recording");
    case Mode::processing:
        return tr("On-Device");
    case Mode::idle:
        break;
    }
    return tr("100% Private");
}

QString PrivacyPulseStyle::dotColorName(const QString& mode)
{
    // Processing and idle share the green dot; only recording is red.
    return modeFrom(mode) == Mode::recording ? QStringLiteral("red") : QStringLiteral("statusGreen");
}

QString PrivacyPulseStyle::backgroundColorName(const QString& mode)
{
    return modeFrom(mode) == Mode::recording ? QStringLiteral("redTint") : QStringLiteral("greenTint");
}

double PrivacyPulseStyle::dotDiameter(const QString& mode)
{
    return modeFrom(mode) == Mode::recording ? 7 : 6;
}

int PrivacyPulseStyle::pulseDuration(const QString& mode)
{
    switch (modeFrom(mode)) {
    case Mode::recording:
        return 1500;
    case Mode::processing:
        return 2000;
    case Mode::idle:
        break;
    }
    // Idle gives 0, so the dot does not pulse.
    return 0;
}
