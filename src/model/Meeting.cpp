/*
 * Converts a meeting to and from JSON, nesting participants, transcript and enhanced notes through
 * their own conversions and storing type and status as their strings.
 */
#include "Meeting.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonArray Meeting::participantsToJson(const std::vector<Participant>& list)
{
    QJsonArray a;
    for (const Participant& p : list)
        a.append(p.toJson());
    return a;
}

std::vector<Participant> Meeting::participantsFromJson(const QJsonArray& a)
{
    return Json::mapArray<Participant>(a, &Participant::fromJson);
}

QJsonObject Meeting::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("title"_L1, title);
    o.insert("startTime"_L1, Json::date(startTime));
    // Each absent optional is left out rather than written as null, so fromJson sees a missing
    // key.
    if (endTime)
        o.insert("endTime"_L1, Json::date(*endTime));
    if (calendarEventID)
        o.insert("calendarEventID"_L1, *calendarEventID);
    // The type is written as its display text, for example "Discovery Call" or "1:1", and must
    // read back through an exact match.
    o.insert("meetingType"_L1, MeetingTypes::toString(meetingType));
    o.insert("status"_L1, MeetingStatuses::toString(status));
    o.insert("participants"_L1, participantsToJson(participants));
    if (audioFilePath)
        o.insert("audioFilePath"_L1, *audioFilePath);
    if (transcript)
        o.insert("transcript"_L1, transcript->toJson());
    if (enhancedNotes)
        o.insert("enhancedNotes"_L1, enhancedNotes->toJson());
    o.insert("createdAt"_L1, Json::date(createdAt));
    o.insert("updatedAt"_L1, Json::date(updatedAt));
    return o;
}

Meeting Meeting::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "meeting");
    // m is filled field by field; any throw leaves it unreturned, so a half-read meeting never
    // reaches the caller.
    Meeting m;
    m.id = Json::requireUuid(o, "id"_L1);
    m.title = Json::requireString(o, "title"_L1);
    m.startTime = Json::requireDate(o, "startTime"_L1);
    m.endTime = Json::optionalDate(o, "endTime"_L1);
    m.calendarEventID = Json::optionalString(o, "calendarEventID"_L1);
    const auto type = MeetingTypes::fromString(Json::requireString(o, "meetingType"_L1));
    // A string that differs only in case, such as "discovery call", yields no value and is
    // rejected here rather than defaulting to other.
    if (!type)
        throw Json::Error("Cannot initialize MeetingType from the given string.");
    m.meetingType = *type;
    const auto status = MeetingStatuses::fromString(Json::requireString(o, "status"_L1));
    if (!status)
        throw Json::Error("Cannot initialize MeetingStatus from the given string.");
    m.status = *status;
    m.participants = participantsFromJson(Json::requireArray(o, "participants"_L1));
    m.audioFilePath = Json::optionalString(o, "audioFilePath"_L1);
    // The nested records accept a missing key or an explicit null alike; any other value must
    // decode fully or the whole meeting fails.
    const auto tIt = o.constFind("transcript"_L1);
    if (tIt != o.constEnd() && !tIt->isNull())
        m.transcript = Transcript::fromJson(*tIt);
    const auto eIt = o.constFind("enhancedNotes"_L1);
    if (eIt != o.constEnd() && !eIt->isNull())
        m.enhancedNotes = EnhancedNote::fromJson(*eIt);
    m.createdAt = Json::requireDate(o, "createdAt"_L1);
    m.updatedAt = Json::requireDate(o, "updatedAt"_L1);
    return m;
}

// Hashed by id alone, so two versions of the same meeting share a hash but stay unequal under ==.
std::size_t std::hash<Meeting>::operator()(const Meeting& m) const noexcept { return qHash(m.id); }
