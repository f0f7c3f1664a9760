/*
 * Builds the user-facing text of each SpeechError kind. The constructor encodes that text once as
 * UTF-8 for what(). Kinds that carry a detail append it after their fixed wording; the others
 * ignore it.
 */
#include "speech/SpeechError.h"

SpeechError::SpeechError(Kind kind, const QString& detail) : m_kind(kind), m_detail(detail)
{
    // Computed once, so what() returns a pointer that stays valid as long as the error exists.
    m_what = description().toUtf8();
}

QString SpeechError::description() const
{
    switch (m_kind) {
    case Kind::transcriptionFailed:
        return QStringLiteral("Transcription failed: ") + m_detail;
    case Kind::engineUnavailable:
        return QStringLiteral("Transcription engine unavailable: ") + m_detail;
    case Kind::analyzerPreparationFailed:
        return QStringLiteral("Speech analyzer failed to prepare: ") + m_detail;
    case Kind::localeNotSupported:
        return QStringLiteral("Speech recognition is not supported for your current locale.");
    case Kind::permissionDenied:
        return QStringLiteral("Microphone access denied. Please check that a microphone is connected and not muted in your sound settings.");
    case Kind::assetNotInstalled:
        return QStringLiteral("Speech recognition model not installed. Please install the Debian package pocketsphinx-en-us and try again.");
    case Kind::noCompatibleAudioFormat:
        return QStringLiteral("No compatible audio format found for speech recognition. Please check that the "
                              "sound server (PulseAudio or PipeWire) is running.");
    case Kind::whisperModelMissing:
        return QStringLiteral("This recording uses PocketSphinx (US English, less accurate): the Whisper model is "
                              "not downloaded yet. Download it in Settings.");
    case Kind::recognizerUnavailable:
        // The detail here is the install advice given to recognizerUnavailable(), so the sentence
        // ends with which packages to install.
        return QStringLiteral("No live transcript: speech recognition is not fully installed. ") + m_detail;
    case Kind::whisperUnavailable:
        return QStringLiteral("This recording uses PocketSphinx (US English, less accurate): Whisper is not fully "
                              "installed. ")
            + m_detail;
    }
    // Reached only by a value outside the listed kinds, which gets an empty description.
    return {};
}
