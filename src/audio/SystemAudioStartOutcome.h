/*
 * A small value returned by startSystemAudioCapture and built through the three factories, so only
 * failed carries a message; the defaulted equality compares kind and message, so started() equals
 * started().
 */
#pragma once

#include <QString>

// How starting system-audio capture went.
struct SystemAudioStartOutcome {
    enum class Kind { started, permissionNotGranted, failed };

    Kind kind = Kind::started;
    QString message;  // the error's description, for failed

    static SystemAudioStartOutcome started() { return {Kind::started, {}}; }
    static SystemAudioStartOutcome permissionNotGranted() { return {Kind::permissionNotGranted, {}}; }
    static SystemAudioStartOutcome failed(const QString& message) { return {Kind::failed, message}; }

    friend bool operator==(const SystemAudioStartOutcome&, const SystemAudioStartOutcome&) = default;
};
