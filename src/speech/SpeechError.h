#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <exception>
#include <optional>

// The error of every speech back-end. Start operations throw it; later failures are published
// through the back-end's `error` property. Its description is the user-facing text.
class SpeechError : public std::exception {
public:
    enum class Kind {
        transcriptionFailed,
        engineUnavailable,
        analyzerPreparationFailed,
        localeNotSupported,
        permissionDenied,
        assetNotInstalled,
        noCompatibleAudioFormat,
        // Not a failure: the recording started on PocketSphinx because Whisper's model is not
        // downloaded; shown on the error line so that the user knows why.
        whisperModelMissing,
        // The recogniser's libraries are not installed: the recording goes on without a
        // transcript. The detail says which packages to install.
        recognizerUnavailable,
        // Not a failure either: Whisper's libraries are not installed, so the recording runs on
        // PocketSphinx; the detail says which packages to install.
        whisperUnavailable,
    };

    static SpeechError transcriptionFailed(const QString& detail) { return {Kind::transcriptionFailed, detail}; }
    static SpeechError engineUnavailable(const QString& detail) { return {Kind::engineUnavailable, detail}; }
    static SpeechError analyzerPreparationFailed(const QString& detail) { return {Kind::analyzerPreparationFailed, detail}; }
    static SpeechError localeNotSupported() { return {Kind::localeNotSupported, {}}; }
    static SpeechError permissionDenied() { return {Kind::permissionDenied, {}}; }
    static SpeechError assetNotInstalled() { return {Kind::assetNotInstalled, {}}; }
    static SpeechError noCompatibleAudioFormat() { return {Kind::noCompatibleAudioFormat, {}}; }
    static SpeechError whisperModelMissing() { return {Kind::whisperModelMissing, {}}; }
    static SpeechError recognizerUnavailable(const QString& installAdvice) { return {Kind::recognizerUnavailable, installAdvice}; }
    static SpeechError whisperUnavailable(const QString& installAdvice) { return {Kind::whisperUnavailable, installAdvice}; }
    // The notices that say which engine a recording runs on, rather than a failure.
    bool isEngineNotice() const { return m_kind == Kind::whisperModelMissing || m_kind == Kind::whisperUnavailable; }

    SpeechError() = default;  // for QVariant only; a transcriptionFailed with an empty detail

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }  // empty for the cases without one
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const SpeechError& a, const SpeechError& b)
    {
        return a.m_kind == b.m_kind && a.m_detail == b.m_detail;
    }

private:
    SpeechError(Kind kind, const QString& detail);

    Kind m_kind = Kind::transcriptionFailed;
    QString m_detail;
    QByteArray m_what;
};

// A failure of the recogniser platform itself, passed on unchanged (the installation of missing
// model files, which cannot happen while the app runs).
class SpeechPlatformError : public std::exception {
public:
    explicit SpeechPlatformError(const QString& description)
        : m_description(description), m_what(description.toUtf8())
    {
    }
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

Q_DECLARE_METATYPE(SpeechError)
Q_DECLARE_METATYPE(std::optional<SpeechError>)
