#include "EnhancementCoordinator.h"

#include "lifecycle/NoteEnhancer.h"
#include "platform/async/CancelledError.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <algorithm>

EnhancementCoordinator::EnhancementCoordinator(NoteEnhancer& noteEnhancer, DatabaseManager& database, QObject* parent)
    : QObject(parent), m_noteEnhancer(&noteEnhancer), m_database(&database)
{
}

// A running job is not cancelled here: it ends on its own, stores its result and calls its
// completion; only the phase of a coordinator that is gone is not written.
EnhancementCoordinator::~EnhancementCoordinator() = default;

void EnhancementCoordinator::setIsEnhancing(bool value)
{
    if (m_isEnhancing == value)
        return;
    m_isEnhancing = value;
    emit isEnhancingChanged(value);
}

void EnhancementCoordinator::setPhase(const EnhancementPhase& phase)
{
    m_enhancementProgress = phase;
    emit enhancementProgressChanged();
}

void EnhancementCoordinator::startEnhancement(const Transcript& transcript, const Meeting& meeting,
                                              const std::vector<Note>& manualNotes, Completion completion)
{
    if (m_isEnhancing)
        return;
    setIsEnhancing(true);
    setPhase(EnhancementPhase::generating(0.0, kGeneratingStep));
    const std::uint64_t job = ++m_currentJob;
    m_enhancementTask = async::startTask(
        [self = QPointer<EnhancementCoordinator>(this), job, transcript, meeting, manualNotes,
         completion = std::move(completion)](async::CancellationToken token) mutable -> QCoro::Task<> {
            if (!self)
                co_return;  // gone before the job began: no completion
            co_await self->runEnhancement(job, std::move(transcript), std::move(meeting), std::move(manualNotes),
                                          std::move(completion), token);
        });
}

void EnhancementCoordinator::cancel()
{
    if (m_enhancementTask.isValid()) {
        m_enhancementTask.cancel();
        m_enhancementTask = {};
    }
    // A cancelled job is no longer current: whatever it ends with, it writes nothing here.
    ++m_currentJob;
    setIsEnhancing(false);
    setPhase(EnhancementPhase::idle());
}

std::vector<Note> EnhancementCoordinator::notesOfMeeting(const Meeting& meeting, const std::vector<Note>& given) const
{
    // The list handed in is the notes of whichever meeting the views show; the summary must use
    // the enhanced meeting's own notes. The store has them all; lines still only in memory
    // (a failed write) are taken from the list.
    std::vector<Note> notes;
    try {
        notes = m_database->fetchNotes(meeting.id);
    } catch (const std::exception&) {
        notes.clear();
    }
    for (const Note& note : given) {
        if (note.meetingID != meeting.id)
            continue;
        auto same = std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == note.id; });
        if (same != notes.end())
            *same = note;
        else
            notes.push_back(note);
    }
    return notes;
}

QCoro::Task<> EnhancementCoordinator::runEnhancement(std::uint64_t job, Transcript transcript, Meeting meeting,
                                                     std::vector<Note> manualNotes, Completion completion,
                                                     async::CancellationToken token)
{
    QPointer<EnhancementCoordinator> self(this);
    QPointer<NoteEnhancer> enhancer = m_noteEnhancer;
    // The job keeps what it needs of the coordinator: released while the model still answers,
    // it still stores the result and hands it to its completion. The store outlives both.
    DatabaseManager* const database = m_database;
    const std::vector<Note> notes = notesOfMeeting(meeting, manualNotes);

    enum class Outcome { done, cancelled, failed };
    Outcome outcome = Outcome::failed;
    QString failure;
    std::optional<Meeting> result;

    if (!enhancer) {
        failure = EnhancementError::modelUnavailable().description();
    } else {
        enhancer->setIsEnhancing(true);
        std::optional<EnhancedNote> enhanced;
        try {
            enhanced = co_await enhancer->enhance(notes, transcript, token);
        } catch (const async::CancelledError&) {
            outcome = Outcome::cancelled;
        } catch (const UserFacingError& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (enhancer)
            enhancer->setIsEnhancing(false);
        // A user's cancel is not a failure, whatever the aborted request ended with.
        if (token.isCancelled())
            outcome = Outcome::cancelled;
        else if (enhanced) {
            Meeting working = meeting;
            working.enhancedNotes = *enhanced;
            working.transcript = transcript;
            try {
                // A meeting deleted meanwhile must not get an orphan enhanced note; the note is
                // filed under the transcript's meeting, so that one must exist too.
                for (const QUuid& id : {meeting.id, enhanced->meetingID}) {
                    if (!database->fetchMeeting(id))
                        throw DatabaseError::notFound(QStringLiteral("Meeting %1").arg(Uuid::toText(id)));
                }
                database->updateMeeting(working);
                database->saveEnhancedNote(*enhanced);
                result = std::move(working);
                outcome = Outcome::done;
            } catch (const UserFacingError& error) {
                failure = error.description();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
        }
    }

    if (self && self->m_currentJob == job) {
        switch (outcome) {
        case Outcome::done:
            self->setPhase(EnhancementPhase::complete());
            break;
        case Outcome::cancelled:
            self->setPhase(EnhancementPhase::idle());
            break;
        case Outcome::failed:
            self->setPhase(EnhancementPhase::failed(failure));
            break;
        }
        self->setIsEnhancing(false);
    }
    if (completion)
        completion(outcome == Outcome::done ? result : std::nullopt);
}
