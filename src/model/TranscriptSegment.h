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
    std::optional<QString> speaker;  // "Speaker N", set by diarization

    QJsonObject toJson() const;                               // throws Json::Error for non-finite numbers
    static TranscriptSegment fromJson(const QJsonValue& v);   // throws Json::Error

    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

template <>
struct std::hash<TranscriptSegment> {
    std::size_t operator()(const TranscriptSegment& s) const noexcept;
};
