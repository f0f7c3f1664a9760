/*
 * Serialises a Transcript to JSON and back. The segment-array helpers are shared by toJson and
 * fromJson and are also public, so callers that store the segments as one array use the same
 * encoding.
 */
#include "Transcript.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonArray Transcript::segmentsToJson(const std::vector<TranscriptSegment>& segments)
{
    QJsonArray a;
    // The array keeps the vector's order, which is the order the segments were received.
    for (const TranscriptSegment& s : segments)
        a.append(s.toJson());
    return a;
}

std::vector<TranscriptSegment> Transcript::segmentsFromJson(const QJsonArray& a)
{
    // Each element is decoded with TranscriptSegment::fromJson, in array order.
    return Json::mapArray<TranscriptSegment>(a, &TranscriptSegment::fromJson);
}

QJsonObject Transcript::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("meetingID"_L1, Json::uuid(meetingID));
    o.insert("segments"_L1, segmentsToJson(segments));
    o.insert("language"_L1, language);
    o.insert("createdAt"_L1, Json::date(createdAt));
    return o;
}

Transcript Transcript::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "transcript");
    // Braced members are filled in declaration order: id, meetingID, segments, language,
    // createdAt.
    return Transcript{
        Json::requireUuid(o, "id"_L1),
        Json::requireUuid(o, "meetingID"_L1),
        segmentsFromJson(Json::requireArray(o, "segments"_L1)),
        Json::requireString(o, "language"_L1),
        Json::requireDate(o, "createdAt"_L1),
    };
}

std::size_t std::hash<Transcript>::operator()(const Transcript& t) const noexcept { return qHash(t.id); }
