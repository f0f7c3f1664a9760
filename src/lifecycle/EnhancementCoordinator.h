#pragma once

#include "lifecycle/EnhancementPhase.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Transcript.h"
#include "platform/async/TaskHandle.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class DatabaseManager;
class NoteEnhancer;

// Runs the enhancements of meetings: one meeting's request at a time goes to the model, later
// requests wait their turn in the order they came. Each meeting has its own phase (queued while
// it waits, generating while the model writes its notes, then complete, failed or idle), so one
// meeting's enhancement never shows on another. Runs the enhancer, stores the result with the
// meeting and hands the updated meeting back. Main thread.
class EnhancementCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnhancing READ isEnhancing NOTIFY isEnhancingChanged)

public:
    using Completion = std::function<void(std::optional<Meeting>)>;
    static inline const QString kGeneratingStep = QStringLiteral("Generating summary...");

    EnhancementCoordinator(NoteEnhancer& noteEnhancer, DatabaseManager& database, QObject* parent = nullptr);
    ~EnhancementCoordinator() override;

    // Whether some meeting's enhancement runs or waits.
    bool isEnhancing() const;
    // Whether this meeting's enhancement runs or waits its turn.
    bool isEnhancing(const QUuid& meetingID) const;
    // The phase of the meeting's current or last enhancement; idle when it has had none.
    EnhancementPhase enhancementProgress(const QUuid& meetingID) const;

    // Asks for the meeting's enhanced note. It starts at once when the model is free, and
    // otherwise waits (queued) until the enhancements asked for before it have ended. Refused
    // (false; the completion is never called) while this meeting's own enhancement runs or
    // waits. The completion is called once when the job ends: with the updated meeting on
    // success, with nothing on failure or cancellation.
    bool startEnhancement(const Transcript& transcript, const Meeting& meeting, const std::vector<Note>& manualNotes,
                          Completion completion);
    // Cancels the meeting's enhancement, running or waiting: its phase is idle at once and the
    // next waiting one gets its turn. Without one it only sets the idle phase again (which puts
    // away a failure that was shown). Other meetings' enhancements go on.
    void cancel(const QUuid& meetingID);
    // Cancels every enhancement (the application is quitting).
    void cancel();

signals:
    void isEnhancingChanged(bool isEnhancing);
    // The meeting's phase, or whether its enhancement runs or waits, changed.
    void enhancementChanged(const QUuid& meetingID);

private:
    struct Job {
        std::uint64_t number = 0;
        Transcript transcript;
        Meeting meeting;
        std::vector<Note> manualNotes;
        Completion completion;
    };
    enum class Outcome { done, cancelled, failed };

    void run(Job job);
    void startNext();
    QCoro::Task<> runEnhancement(Job job, async::CancellationToken token);
    void jobEnded(std::uint64_t number, const QUuid& meetingID, Outcome outcome, const QString& failure);
    std::vector<Note> notesOfMeeting(const Meeting& meeting, const std::vector<Note>& given) const;
    void setPhase(const QUuid& meetingID, const EnhancementPhase& phase);
    void notifyIfBusyChanged(bool wasEnhancing);

    QPointer<NoteEnhancer> m_noteEnhancer;
    DatabaseManager* m_database;
    // The job that has the model now (cleared by its cancel), and whether a job's task still
    // runs, a cancelled one included: the next job starts only when the model is let go.
    std::optional<std::uint64_t> m_runningJob;
    std::optional<QUuid> m_runningMeeting;
    async::TaskHandle<> m_runningTask;
    bool m_modelBusy = false;
    std::deque<Job> m_waiting;
    std::uint64_t m_lastJob = 0;
    // Phases other than idle, by meeting.
    QHash<QUuid, EnhancementPhase> m_phases;
};
