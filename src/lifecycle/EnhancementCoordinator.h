#pragma once

#include "lifecycle/EnhancementPhase.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Transcript.h"
#include "platform/async/TaskHandle.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DatabaseManager;
class NoteEnhancer;

// Owns the one enhancement job: guards against a second one, publishes its phase, runs the
// enhancer, stores the result with the meeting and hands the updated meeting back. Main thread.
class EnhancementCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnhancing READ isEnhancing NOTIFY isEnhancingChanged)

public:
    using Completion = std::function<void(std::optional<Meeting>)>;
    static inline const QString kGeneratingStep = QStringLiteral("Generating summary...");

    EnhancementCoordinator(NoteEnhancer& noteEnhancer, DatabaseManager& database, QObject* parent = nullptr);
    ~EnhancementCoordinator() override;

    bool isEnhancing() const { return m_isEnhancing; }
    const EnhancementPhase& enhancementProgress() const { return m_enhancementProgress; }

    // Starts a job unless one runs. The completion is called once when the job ends: with the
    // updated meeting on success, with nothing on failure or cancellation.
    void startEnhancement(const Transcript& transcript, const Meeting& meeting, const std::vector<Note>& manualNotes,
                          Completion completion);
    // Cancels the running job at once: the phase goes back to idle and a new job may start.
    void cancel();

signals:
    void isEnhancingChanged(bool isEnhancing);
    void enhancementProgressChanged();

private:
    QCoro::Task<> runEnhancement(std::uint64_t job, Transcript transcript, Meeting meeting,
                                 std::vector<Note> manualNotes, Completion completion,
                                 async::CancellationToken token);
    std::vector<Note> notesOfMeeting(const Meeting& meeting, const std::vector<Note>& given) const;
    void setIsEnhancing(bool value);
    void setPhase(const EnhancementPhase& phase);

    QPointer<NoteEnhancer> m_noteEnhancer;
    DatabaseManager* m_database;
    bool m_isEnhancing = false;
    EnhancementPhase m_enhancementProgress = EnhancementPhase::idle();
    async::TaskHandle<> m_enhancementTask;
    // Each job gets a number; only the current job may write the flag and the phase, so a
    // cancelled job that ends late never overwrites the next one's state.
    std::uint64_t m_currentJob = 0;
};
