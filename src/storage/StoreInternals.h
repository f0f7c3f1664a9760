#pragma once

// What the store's source files share: the column lists of the row readers and the error rule
// every operation follows. Private to src/storage.
#include "DatabaseError.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/UserFacingError.h"
#include "platform/foundation/Uuid.h"

#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <exception>
#include <optional>
#include <utility>

#define MEETING_COLUMNS R"("id", "title", "start_time", "end_time", "calendar_event_id", "meeting_type", "status", "created_at", "updated_at", "participants_json", "audio_file_path")"
#define NOTE_COLUMNS R"("id", "meeting_id", "content", "is_pinned", "created_at", "updated_at")"
#define ENHANCED_COLUMNS R"("id", "meeting_id", "summary", "key_decisions", "action_items", "topics", "generated_at")"
#define TRANSCRIPT_COLUMNS R"("id", "meeting_id", "segments", "language", "created_at")"
#define PREFERENCE_COLUMNS R"("id", "trigger_pattern", "action_type", "action_parameters", "description", "confidence", "times_suggested", "times_confirmed", "last_triggered_at", "created_at")"

namespace {

QString describe(const std::exception& e)
{
    if (auto* u = dynamic_cast<const UserFacingError*>(&e))
        return u->description();
    if (auto* j = dynamic_cast<const Json::Error*>(&e))
        return j->description();
    return QString::fromUtf8(e.what());
}

// The error rule: a DatabaseError passes unchanged, anything else is wrapped.
template <typename F>
auto reading(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw DatabaseError::queryFailed(describe(e));
    }
}

template <typename F>
auto writing(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw DatabaseError::writeFailed(describe(e));
    }
}

// The first two columns of an enhanced-note or transcript row: its identifier and its meeting's.
// Either one not a UUID skips the row, with one line that says which.
[[maybe_unused]] std::optional<std::pair<QUuid, QUuid>> rowAndMeetingIDs(QByteArrayView idColumn, QByteArrayView meetingColumn,
                                                                         const char* kind)
{
    const auto id = Uuid::parse(idColumn);
    if (!id) {
        qCCritical(lcDatabase, "Skipping %s row with invalid UUID: %s", kind,
                   logExcerpt(QString::fromUtf8(idColumn.data(), idColumn.size())).constData());
        return std::nullopt;
    }
    const auto meetingID = Uuid::parse(meetingColumn);
    if (!meetingID) {
        qCCritical(lcDatabase, "Skipping %s row with invalid meeting UUID: %s", kind,
                   logExcerpt(QString::fromUtf8(meetingColumn.data(), meetingColumn.size())).constData());
        return std::nullopt;
    }
    return std::pair{*id, *meetingID};
}

}  // namespace
