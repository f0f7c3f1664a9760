/*
 * Maps a TranscriptSegment to and from a JSON object, with speaker as the only optional key, and
 * hashes it by id.
 */
#include "TranscriptSegment.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonObject TranscriptSegment::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("text"_L1, text);
    o.insert("startTime"_L1, Json::number(startTime));
    o.insert("endTime"_L1, Json::number(endTime));
    o.insert("confidence"_L1, Json::number(confidence));
    // With no speaker the key is left out entirely. fromJson reads a missing key back as an empty
    // optional, so a round trip keeps it empty.
    if (speaker)
        o.insert("speaker"_L1, *speaker);
    return o;
}

TranscriptSegment TranscriptSegment::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "transcript segment");
    return TranscriptSegment{
        Json::requireUuid(o, "id"_L1),
        Json::requireString(o, "text"_L1),
        Json::requireNumber(o, "startTime"_L1),
        Json::requireNumber(o, "endTime"_L1),
        Json::requireNumber(o, "confidence"_L1),
        Json::optionalString(o, "speaker"_L1),
    };
}

std::size_t std::hash<TranscriptSegment>::operator()(const TranscriptSegment& s) const noexcept { return qHash(s.id); }
