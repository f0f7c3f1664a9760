/*
 * Acts as the shell's view model while recording cannot run. loadMeetings fills the list of
 * meeting ids from DatabaseManager, and the recording commands only report through error. setError
 * emits errorChanged only when the text actually changes.
 */
#include "app/InterimMeetingState.h"

#include "platform/foundation/Uuid.h"
#include "platform/foundation/UserFacingError.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>

InterimMeetingState::InterimMeetingState(DatabaseManager& store, QObject* parent)
    : ShellViewModel(parent), m_store(store)
{
}

void InterimMeetingState::setError(const QString& text)
{
    if (m_error == text)
        return;
    m_error = text;
    emit errorChanged();
}

void InterimMeetingState::clearError()
{
    setError({});
}

void InterimMeetingState::loadMeetings()
{
    clearError();
    try {
        // A UserFacingError from any of these store calls becomes the error text, and the id list
        // keeps its previous value.
        m_store.insertSampleData();
        // Once per process: a later reload must not close a meeting this run is recording.
        if (!m_cleanedUp) {
            m_store.cleanupStaleMeetings();
            m_cleanedUp = true;
        }
        QStringList ids;
        for (const Meeting& meeting : m_store.fetchMeetings())
            ids.append(Uuid::toText(meeting.id));
        // meetingsChanged is emitted only when the ids, or their order, differ.
        if (ids != m_meetingIds) {
            m_meetingIds = ids;
            emit meetingsChanged();
        }
    } catch (const UserFacingError& e) {
        setError(e.description());
    }
}

void InterimMeetingState::toggleRecording()
{
    // Behaves like starting a quick meeting, so it only sets the not-available error.
    startQuickMeeting();
}

void InterimMeetingState::stopRecording()
{
    // No meeting can be running: nothing to stop, as with no current meeting.
}

void InterimMeetingState::startQuickMeeting()
{
    setError(QCoreApplication::translate("InterimMeetingState",
                                         "Recording is not available in this build yet."));
}

// Does nothing: with no meeting running there is nothing to pause or resume.
void InterimMeetingState::togglePauseResume()
{
}
