/*
 * Setters for the fake's state. Each one stores its value and then emits the matching change
 * signal without comparing it to the old value, so a test can replay a republish that changed
 * nothing.
 */
#include "FakeShellViewModel.h"

void FakeShellViewModel::setPhase(MeetingPhase p)
{
    m_phase = p;
    emit phaseChanged();
}

void FakeShellViewModel::setCurrentMeeting(const QString& id, const QString& title)
{
    m_currentId = id;
    m_currentTitle = title;
    emit currentMeetingChanged();
}

void FakeShellViewModel::setElapsed(double seconds)
{
    m_elapsed = seconds;
    emit elapsedTimeChanged();
}

void FakeShellViewModel::setError(const QString& text)
{
    m_error = text;
    emit errorChanged();
}

void FakeShellViewModel::setMeetingIds(const QStringList& ids)
{
    m_ids = ids;
    emit meetingsChanged();
}
