// The store operations that must stay correct with more than one writer or with a damaged row:
// relative counter updates of the assistant's rules, and a read of the enhanced notes that
// leaves an undecodable row out instead of failing.
#include "DatabaseManager.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"

namespace {

// Spliced after RETURNING in each counter update below, so each update hands back the row as saved
// in the same statement, with no separate SELECT that another writer's change could come between.
#define SAFE_PREFERENCE_COLUMNS R"("id", "trigger_pattern", "action_type", "action_parameters", "description", "confidence", "times_suggested", "times_confirmed", "last_triggered_at", "created_at")"
// The "id" column must stay first: the skip log in fetchReadableEnhancedNotes reads column 0 to
// name the failing row.
#define SAFE_ENHANCED_COLUMNS R"("id", "meeting_id", "summary", "key_decisions", "action_items", "topics", "generated_at")"

// Prefers the readable description of the two known error types, and falls back to what() for any
// other exception.
QString describeError(const std::exception& e)
{
    if (auto* u = dynamic_cast<const UserFacingError*>(&e))
        return u->description();
    if (auto* j = dynamic_cast<const Json::Error*>(&e))
        return j->description();
    return QString::fromUtf8(e.what());
}

// A read's exceptions reach callers as DatabaseError: one already of that type passes through
// unchanged, and any other becomes queryFailed with its description.
template <typename F>
auto asRead(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw DatabaseError::queryFailed(describeError(e));
    }
}

// The same mapping for writes, into writeFailed.
template <typename F>
auto asWrite(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const DatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw DatabaseError::writeFailed(describeError(e));
    }
}

}  // namespace

std::vector<EnhancedNote> DatabaseManager::fetchReadableEnhancedNotes()
{
    auto& d = db();
    return asRead([&] {
        std::vector<EnhancedNote> out;
        auto s = d.statement("SELECT " SAFE_ENHANCED_COLUMNS R"( FROM "enhanced_notes" ORDER BY "generated_at" DESC)");
        while (s->step()) {
            // Only Json::Error is caught per row, so one bad note is skipped. Any other failure,
            // such as a failing step, still ends the whole read as queryFailed through asRead.
            try {
                if (auto n = parseEnhancedNoteRow(*s))
                    out.push_back(std::move(*n));
            } catch (const Json::Error& e) {
                // Only the identifier is logged: the columns hold meeting content.
                qCCritical(lcDatabase, "Skipping undecodable enhanced note row %s: %s", qUtf8Printable(s->text(0)),
                           qUtf8Printable(e.description()));
            }
        }
        return out;
    });
}

std::optional<Preference> DatabaseManager::recordPreferenceSuggested(const QUuid& id, Instant at)
{
    auto& d = db();
    return asWrite([&]() -> std::optional<Preference> {
        // SQLite adds one to the stored count itself, so two callers holding stale copies both get
        // counted.
        auto s = d.statement(R"(UPDATE "preferences" SET "times_suggested" = "times_suggested" + 1, "last_triggered_at" = ? WHERE "id" = ? RETURNING )" SAFE_PREFERENCE_COLUMNS);
        s->bind(1, at.secondsSince1970);
        s->bind(2, Uuid::toText(id));
        // An unknown id updates no row, and RETURNING then yields nothing to step.
        if (!s->step())
            return std::nullopt;
        // Nothing also comes back whenever parsePreferenceRow yields nothing for the returned row.
        return parsePreferenceRow(*s);
    });
}

std::optional<Preference> DatabaseManager::recordPreferenceConfirmed(const QUuid& id)
{
    auto& d = db();
    return asWrite([&]() -> std::optional<Preference> {
        // The right-hand sides read the row as it was before this update.
        auto s = d.statement(R"(UPDATE "preferences" SET "times_confirmed" = "times_confirmed" + 1, "confidence" = CASE WHEN "times_suggested" >= 1 THEN CAST("times_confirmed" + 1 AS REAL) / "times_suggested" ELSE "confidence" END WHERE "id" = ? RETURNING )" SAFE_PREFERENCE_COLUMNS);
        // Example: with 4 suggestions and 2 confirmations, confidence becomes (2+1)/4 = 0.75. With
        // 0 suggestions, the CASE keeps the old confidence and never divides by zero.
        s->bind(1, Uuid::toText(id));
        if (!s->step())
            return std::nullopt;
        return parsePreferenceRow(*s);
    });
}

std::optional<Preference> DatabaseManager::recordPreferenceDismissed(const QUuid& id)
{
    auto& d = db();
    return asWrite([&]() -> std::optional<Preference> {
        // Example: 0.35 becomes 0.25, while 0.1 or below is left as it is. A positive confidence
        // is therefore never taken to zero or below by a dismissal.
        auto s = d.statement(R"(UPDATE "preferences" SET "confidence" = CASE WHEN "confidence" > 0.1 THEN "confidence" - 0.1 ELSE "confidence" END WHERE "id" = ? RETURNING )" SAFE_PREFERENCE_COLUMNS);
        s->bind(1, Uuid::toText(id));
        if (!s->step())
            return std::nullopt;
        return parsePreferenceRow(*s);
    });
}
