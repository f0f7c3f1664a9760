#pragma once

#include "TranscriptSegment.h"
#include "platform/foundation/Instant.h"

#include <vector>

// The transcript of one meeting: its segments in the order they were received.
struct Transcript {
    QUuid id;
    QUuid meetingID;
    std::vector<TranscriptSegment> segments;
    QString language;  // locale identifier, e.g. "en-US"
    Instant createdAt;

    QJsonObject toJson() const;
    static Transcript fromJson(const QJsonValue& v);  // throws Json::Error

    // The segments as one JSON array, and back: the form of the store's "segments" column.
    static QJsonArray segmentsToJson(const std::vector<TranscriptSegment>& segments);
    static std::vector<TranscriptSegment> segmentsFromJson(const QJsonArray& a);

    friend bool operator==(const Transcript&, const Transcript&) = default;
};

template <>
struct std::hash<Transcript> {
    std::size_t operator()(const Transcript& t) const noexcept;
};
