/*
 * Checks that each SpeechError factory yields its fixed user-facing text, identical through
 * description() and what(). Also checks that two errors made the same way compare equal, while
 * different kinds with the same detail do not.
 */
#include "speech/SpeechError.h"

#include <gtest/gtest.h>

TEST(SpeechError, DescriptionsAreTheFixedTexts)
{
    // The detail is appended exactly as given. An empty detail still leaves "Transcription failed:
    // " with its trailing space, and the package or advice text passed to the unavailable errors
    // follows the fixed prefix unchanged.
    const std::pair<SpeechError, QString> cases[] = {
        {SpeechError::transcriptionFailed(QStringLiteral("boom")), QStringLiteral("Transcription failed: boom")},
        {SpeechError::transcriptionFailed(QString()), QStringLiteral("Transcription failed: ")},
        {SpeechError::engineUnavailable(QStringLiteral("No transcription backend available.")),
         QStringLiteral("Transcription engine unavailable: No transcription backend available.")},
        {SpeechError::analyzerPreparationFailed(QStringLiteral("x")), QStringLiteral("Speech analyzer failed to prepare: x")},
        {SpeechError::localeNotSupported(), QStringLiteral("Speech recognition is not supported for your current locale.")},
        {SpeechError::permissionDenied(),
         QStringLiteral("Microphone access denied. Please check that a microphone is connected and not muted in your sound settings.")},
        {SpeechError::assetNotInstalled(),
         QStringLiteral("Speech recognition model not installed. Please install the Debian package pocketsphinx-en-us and try again.")},
        {SpeechError::noCompatibleAudioFormat(),
         QStringLiteral("No compatible audio format found for speech recognition. Please check that the "
                        "sound server (PulseAudio or PipeWire) is running.")},
        {SpeechError::whisperModelMissing(),
         QStringLiteral("This recording uses PocketSphinx (US English, less accurate): the Whisper model is not "
                        "downloaded yet. Download it in Settings.")},
        {SpeechError::recognizerUnavailable(QStringLiteral("Install the package p.")),
         QStringLiteral("No live transcript: speech recognition is not fully installed. Install the package p.")},
        {SpeechError::whisperUnavailable(QStringLiteral("Install the package p.")),
         QStringLiteral("This recording uses PocketSphinx (US English, less accurate): Whisper is not fully installed. "
                        "Install the package p.")},
    };
    // what() is read back as UTF-8 and compared with the same text, so a handler that only catches
    // std::exception shows the same words as description().
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_EQ(QString::fromUtf8(error.what()), text);
    }
    EXPECT_EQ(SpeechError::transcriptionFailed(QStringLiteral("a")), SpeechError::transcriptionFailed(QStringLiteral("a")));
    EXPECT_FALSE(SpeechError::transcriptionFailed(QStringLiteral("a")) == SpeechError::engineUnavailable(QStringLiteral("a")));
}
