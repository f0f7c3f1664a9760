/*
 * Keeps the typed notes of one meeting in memory and mirrors each change to the database.
 * loadNotes replaces the list and makes its first note the session note. addNote appends lines to
 * that note, or creates one headed by the meeting's title. Every change emits manualNotesChanged
 * before it is written. A failed write reaches onError, except a failed title lookup, which is
 * only logged. m_unsaved links a failed first save to the next write of that note.
 */
#include "NotesCoordinator.h"

#include "platform/foundation/DateTexts.h"
#include "platform/foundation/Logging.h"
#include "platform/foundation/UserFacingError.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <algorithm>

NotesCoordinator::NotesCoordinator(DatabaseManager& database, QObject* parent) : QObject(parent), m_database(&database) {}

void NotesCoordinator::setManualNotes(std::vector<Note> notes)
{
    m_manualNotes = std::move(notes);
    emit manualNotesChanged();
}

void NotesCoordinator::report(const std::exception& error)
{
    // The text comes from UserFacingError's description when the exception is one, else from
    // what(); with no onError set, the failure goes nowhere.
    const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
    const QString text = userFacing ? userFacing->description() : QString::fromUtf8(error.what());
    if (onError)
        onError(text);
}

void NotesCoordinator::write(const Note& note)
{
    try {
        // A note whose first save failed is saved on its next write instead of updated, and leaves
        // the set only once that save succeeds.
        if (m_unsaved.contains(note.id)) {
            m_database->saveNote(note);
            m_unsaved.remove(note.id);
        } else {
            m_database->updateNote(note);
        }
    } catch (const std::exception& error) {
        report(error);
    }
}

void NotesCoordinator::loadNotes(const QUuid& meetingID)
{
    std::vector<Note> notes;
    try {
        notes = m_database->fetchNotes(meetingID);
    } catch (const std::exception& error) {
        report(error);
        return;
    }
    // An empty meeting clears the session note, so the next line starts a new note.
    m_sessionNoteID = notes.empty() ? std::nullopt : std::optional<QUuid>(notes.front().id);
    setManualNotes(std::move(notes));
}

void NotesCoordinator::addNote(const QString& text, const std::optional<QUuid>& meetingID,
                               const std::optional<Meeting>& currentMeeting, bool isRecording, double elapsedTime,
                               const std::vector<Meeting>& meetings)
{
    // An explicit meetingID wins over the current meeting; with neither, the line is dropped.
    std::optional<QUuid> target = meetingID;
    if (!target && currentMeeting)
        target = currentMeeting->id;
    if (!target)
        return;

    // The recording flag stays set while a meeting is paused, so the meeting's own status
    // decides too: only a line typed while the target actually records gets a stamp.
    QString line = text;
    if (currentMeeting && currentMeeting->id == *target && isRecording && currentMeeting->status == MeetingStatus::recording)
        line = QLatin1Char('[') + DateTexts::elapsed(elapsedTime) + QStringLiteral("] ") + text;

    // Lines go to the target meeting's session note only: a stale session note of another
    // meeting (a view that adds without loading, a failed load) must not receive them.
    auto belongs = [&](const Note& n) { return n.meetingID == target; };
    auto session = std::find_if(m_manualNotes.begin(), m_manualNotes.end(),
                                [&](const Note& n) { return m_sessionNoteID && n.id == *m_sessionNoteID; });
    // The first note of the target meeting takes over, and becomes the session note below.
    if (session != m_manualNotes.end() && !belongs(*session))
        session = std::find_if(m_manualNotes.begin(), m_manualNotes.end(), belongs);

    if (session != m_manualNotes.end()) {
        Note updated = *session;
        updated.content = session->content + QLatin1Char('\n') + line;
        updated.updatedAt = Instant::now();
        *session = updated;
        // Reassigned because a fallback note found above becomes the session note from now on.
        m_sessionNoteID = updated.id;
        emit manualNotesChanged();
        // The list already shows the line, even if this write fails.
        write(updated);
        return;
    }

    const QString title = fetchMeetingTitle(*target, currentMeeting, meetings);
    Note note;
    note.id = Uuid::create();
    note.meetingID = *target;
    note.content = kHeadingPrefix + title + QLatin1Char('\n') + line;
    note.isPinned = false;
    note.createdAt = Instant::now();
    note.updatedAt = note.createdAt;
    m_sessionNoteID = note.id;
    m_manualNotes.push_back(note);
    emit manualNotesChanged();
    // The note stays in the list when its save fails; m_unsaved makes write save it again later.
    try {
        m_database->saveNote(note);
    } catch (const std::exception& error) {
        m_unsaved.insert(note.id);
        report(error);
    }
}

QString NotesCoordinator::fetchMeetingTitle(const QUuid& meetingID, const std::optional<Meeting>& currentMeeting,
                                            const std::vector<Meeting>& meetings)
{
    // The title comes from the current meeting, then the passed meetings, then the database, and
    // is kUntitledMeeting when none has it.
    if (currentMeeting && currentMeeting->id == meetingID)
        return currentMeeting->title;
    auto known = std::find_if(meetings.begin(), meetings.end(), [&](const Meeting& m) { return m.id == meetingID; });
    if (known != meetings.end())
        return known->title;
    try {
        const std::optional<Meeting> stored = m_database->fetchMeeting(meetingID);
        return stored ? stored->title : kUntitledMeeting;
    } catch (const std::exception& error) {
        // Unlike report, this failure is only logged, so adding the note goes on with the fallback
        // title.
        const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        const QString text = userFacing ? userFacing->description() : QString::fromUtf8(error.what());
        qCCritical(lcNotesCoordinator, "Failed to fetch meeting title for %s: %s", qUtf8Printable(Uuid::toText(meetingID)),
                   qUtf8Printable(text));
        return kUntitledMeeting;
    }
}
