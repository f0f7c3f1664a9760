#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <functional>
#include <optional>

// One final, recognised stretch of speech on its back-end's audio time line.
struct TranscriptSegment {
    QUuid id;
    QString text;
    double startTime = 0.0;   // seconds
    double endTime = 0.0;     // seconds
    double confidence = 0.0;  // 0...1
    // "You" on the microphone's segments, as they are made; "Speaker N" on system audio's, set
    // by diarization; absent where nobody was told apart (and in transcripts stored before).
    std::optional<QString> speaker;

    // The microphone's label: the microphone is the user who records.
    static QString microphoneSpeaker() { return QStringLiteral("You"); }

    QJsonObject toJson() const;                               // throws Json::Error for non-finite numbers
    static TranscriptSegment fromJson(const QJsonValue& v);   // throws Json::Error

    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

template <>
struct std::hash<TranscriptSegment> {
    std::size_t operator()(const TranscriptSegment& s) const noexcept;
};
