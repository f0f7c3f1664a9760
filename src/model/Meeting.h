#pragma once

#include "EnhancedNote.h"
#include "MeetingStatus.h"
#include "MeetingType.h"
#include "Participant.h"
#include "Transcript.h"

#include <vector>

// The central record: one meeting from creation through recording to completion.
// transcript and enhancedNotes are never stored in the meeting row; the app fills them in
// after loading.
struct Meeting {
    QUuid id;
    QString title;
    Instant startTime;
    std::optional<Instant> endTime;
    std::optional<QString> calendarEventID;
    MeetingType meetingType = MeetingType::other;
    MeetingStatus status = MeetingStatus::draft;
    std::vector<Participant> participants;
    std::optional<QString> audioFilePath;
    std::optional<Transcript> transcript;
    std::optional<EnhancedNote> enhancedNotes;
    Instant createdAt;
    Instant updatedAt;

    QJsonObject toJson() const;
    static Meeting fromJson(const QJsonValue& v);  // throws Json::Error

    static QJsonArray participantsToJson(const std::vector<Participant>& list);
    static std::vector<Participant> participantsFromJson(const QJsonArray& a);

    friend bool operator==(const Meeting&, const Meeting&) = default;
};

template <>
struct std::hash<Meeting> {
    std::size_t operator()(const Meeting& m) const noexcept;
};
