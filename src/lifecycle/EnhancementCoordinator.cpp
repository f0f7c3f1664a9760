#include "EnhancementCoordinator.h"

#include "lifecycle/NoteEnhancer.h"
#include "platform/async/CancelledError.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <algorithm>
#include <utility>

EnhancementCoordinator::EnhancementCoordinator(NoteEnhancer& noteEnhancer, DatabaseManager& database, QObject* parent)
    : QObject(parent), m_noteEnhancer(&noteEnhancer), m_database(&database)
{
}

// A running job is not cancelled here: it ends on its own, stores its result and calls its
// completion; only the phase of a coordinator that is gone is not written. Jobs still waiting
// never start, like a job whose coordinator is gone before it began.
EnhancementCoordinator::~EnhancementCoordinator() = default;

bool EnhancementCoordinator::isEnhancing() const
{
    return m_runningJob.has_value() || !m_waiting.empty();
}

bool EnhancementCoordinator::isEnhancing(const QUuid& meetingID) const
{
    if (m_runningJob && m_runningMeeting == meetingID)
        return true;
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Job& job) { return job.meeting.id == meetingID; });
}

EnhancementPhase EnhancementCoordinator::enhancementProgress(const QUuid& meetingID) const
{
    return m_phases.value(meetingID, EnhancementPhase::idle());
}

void EnhancementCoordinator::setPhase(const QUuid& meetingID, const EnhancementPhase& phase)
{
    if (phase.kind() == EnhancementPhase::Kind::idle)
        m_phases.remove(meetingID);
    else
        m_phases.insert(meetingID, phase);
    emit enhancementChanged(meetingID);
}

void EnhancementCoordinator::notifyIfBusyChanged(bool wasEnhancing)
{
    if (isEnhancing() != wasEnhancing)
        emit isEnhancingChanged(isEnhancing());
}

bool EnhancementCoordinator::startEnhancement(const Transcript& transcript, const Meeting& meeting,
                                              const std::vector<Note>& manualNotes, Completion completion)
{
    if (isEnhancing(meeting.id))
        return false;
    const bool wasEnhancing = isEnhancing();
    Job job{++m_lastJob, transcript, meeting, manualNotes, std::move(completion)};
    if (m_modelBusy) {
        m_waiting.push_back(std::move(job));
        setPhase(meeting.id, EnhancementPhase::queued());
    } else {
        run(std::move(job));
    }
    notifyIfBusyChanged(wasEnhancing);
    return true;
}

void EnhancementCoordinator::run(Job job)
{
    m_modelBusy = true;
    m_runningJob = job.number;
    m_runningMeeting = job.meeting.id;
    setPhase(job.meeting.id, EnhancementPhase::generating(0.0, kGeneratingStep));
    m_runningTask = async::startTask(
        [self = QPointer<EnhancementCoordinator>(this), job = std::move(job)](async::CancellationToken token) mutable -> QCoro::Task<> {
            if (!self)
                co_return;  // gone before the job began: no completion
            co_await self->runEnhancement(std::move(job), token);
        });
}

void EnhancementCoordinator::startNext()
{
    if (m_modelBusy || m_waiting.empty())
        return;
    Job next = std::move(m_waiting.front());
    m_waiting.pop_front();
    run(std::move(next));
}

void EnhancementCoordinator::cancel(const QUuid& meetingID)
{
    const bool wasEnhancing = isEnhancing();
    std::vector<Completion> dropped;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->meeting.id == meetingID) {
            dropped.push_back(std::move(it->completion));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    if (m_runningJob && m_runningMeeting == meetingID) {
        // The job ends on its own once its request is aborted; it writes nothing here then, and
        // the next one starts when it has let the model go. It is no longer the running job
        // before the abort, which may end it (and start the next) before cancel() returns.
        const async::TaskHandle<> task = m_runningTask;
        m_runningJob.reset();
        m_runningMeeting.reset();
        task.cancel();
    }
    setPhase(meetingID, EnhancementPhase::idle());
    notifyIfBusyChanged(wasEnhancing);
    for (const Completion& completion : dropped) {
        if (completion)
            completion(std::nullopt);
    }
}

void EnhancementCoordinator::cancel()
{
    QList<QUuid> meetings = m_phases.keys();
    if (m_runningMeeting && !meetings.contains(*m_runningMeeting))
        meetings.append(*m_runningMeeting);
    for (const Job& job : m_waiting) {
        if (!meetings.contains(job.meeting.id))
            meetings.append(job.meeting.id);
    }
    for (const QUuid& meeting : meetings)
        cancel(meeting);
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

QCoro::Task<> EnhancementCoordinator::runEnhancement(Job job, async::CancellationToken token)
{
    QPointer<EnhancementCoordinator> self(this);
    QPointer<NoteEnhancer> enhancer = m_noteEnhancer;
    // The job keeps what it needs of the coordinator: released while the model still answers,
    // it still stores the result and hands it to its completion. The store outlives both.
    DatabaseManager* const database = m_database;
    const std::uint64_t number = job.number;
    const Meeting& meeting = job.meeting;
    const std::vector<Note> notes = notesOfMeeting(meeting, job.manualNotes);

    Outcome outcome = Outcome::failed;
    QString failure;
    std::optional<Meeting> result;

    if (!enhancer) {
        failure = EnhancementError::modelUnavailable().description();
    } else {
        enhancer->setIsEnhancing(true);
        // A long meeting is written part by part: each step shows while this job has the model.
        auto progress = [self, number, id = meeting.id](double fraction, const QString& step) {
            if (self && self->m_runningJob == number)
                self->setPhase(id, EnhancementPhase::generating(fraction, step));
        };
        std::optional<EnhancedNote> enhanced;
        try {
            enhanced = co_await enhancer->enhance(notes, job.transcript, token, progress);
        } catch (const async::CancelledError&) {
            outcome = Outcome::cancelled;
        } catch (const UserFacingError& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            // Whatever it was, the job ends here and lets the next one have the model.
            failure = EnhancementError::summaryFailed(QStringLiteral("unknown error")).description();
        }
        if (enhancer)
            enhancer->setIsEnhancing(false);
        // A user's cancel is not a failure, whatever the aborted request ended with.
        if (token.isCancelled())
            outcome = Outcome::cancelled;
        else if (enhanced) {
            Meeting working = meeting;
            working.enhancedNotes = *enhanced;
            working.transcript = job.transcript;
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

    const Completion completion = std::move(job.completion);
    if (self)
        self->jobEnded(number, meeting.id, outcome, failure);
    if (completion)
        completion(outcome == Outcome::done ? result : std::nullopt);
}

void EnhancementCoordinator::jobEnded(std::uint64_t number, const QUuid& meetingID, Outcome outcome, const QString& failure)
{
    const bool wasEnhancing = isEnhancing();
    m_modelBusy = false;
    // A cancelled job is no longer current: whatever it ended with, it writes nothing here.
    if (m_runningJob == number) {
        m_runningJob.reset();
        m_runningMeeting.reset();
        switch (outcome) {
        case Outcome::done:
            setPhase(meetingID, EnhancementPhase::complete());
            break;
        case Outcome::cancelled:
            setPhase(meetingID, EnhancementPhase::idle());
            break;
        case Outcome::failed:
            setPhase(meetingID, EnhancementPhase::failed(failure));
            break;
        }
    }
    startNext();
    notifyIfBusyChanged(wasEnhancing);
}
