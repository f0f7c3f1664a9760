/*
 * Holds the new-meeting sheet's fields and turns them into one meeting through the view model.
 * Setters ignore unchanged values, so each signal fires only on a real change. create checks the
 * view model's meeting list after createMeeting to learn whether the meeting was stored. Recording
 * is started in a background task that holds the view model through a guarded pointer.
 */
#include "NewMeetingForm.h"

#include "lifecycle/MeetingViewModel.h"
#include "platform/async/TaskHandle.h"
#include "platform/foundation/Uuid.h"

#include <QCoreApplication>

#include <algorithm>

NewMeetingForm::NewMeetingForm(QObject* parent)
    : QObject(parent)
    , m_selectedType(MeetingTypes::toString(MeetingType::other))
{
}

QObject* NewMeetingForm::viewModelObject() const
{
    // QPointer gives null once the view model is destroyed.
    return m_viewModel.data();
}

void NewMeetingForm::setViewModelObject(QObject* viewModel)
{
    // qobject_cast gives null for an object of any other type, which clears the view model.
    setViewModel(qobject_cast<MeetingViewModel*>(viewModel));
}

void NewMeetingForm::setViewModel(MeetingViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    m_viewModel = viewModel;
    emit viewModelChanged();
}

void NewMeetingForm::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void NewMeetingForm::setSelectedType(const QString& type)
{
    // A text MeetingTypes::fromString does not know is ignored, and the previous type stays.
    if (type == m_selectedType || !MeetingTypes::fromString(type))
        return;
    m_selectedType = type;
    emit selectedTypeChanged();
}

void NewMeetingForm::setStartRecordingOnCreate(bool on)
{
    if (on == m_startRecording)
        return;
    m_startRecording = on;
    emit startRecordingOnCreateChanged();
}

QString NewMeetingForm::createLabel() const
{
    return m_startRecording ? QCoreApplication::translate("NewMeetingView", "Create & Record")
                            : QCoreApplication::translate("NewMeetingView", "Create");
}

QStringList NewMeetingForm::types()
{
    QStringList list;
    for (MeetingType type : MeetingTypes::allCases)
        list.append(MeetingTypes::toString(type));
    return list;
}

void NewMeetingForm::reset()
{
    setTitle(QString());
    setSelectedType(MeetingTypes::toString(MeetingType::other));
    setStartRecordingOnCreate(false);
    // Cleared last, so the next create() of this opening may make a meeting again.
    m_created = false;
}

QString NewMeetingForm::create()
{
    // A double click lands twice before the sheet has gone: one meeting per opening.
    if (!canCreate() || m_created || !m_viewModel)
        return {};
    // Set before the meeting is made: even when storing fails, a second click of this opening
    // makes nothing.
    m_created = true;
    const MeetingType type = MeetingTypes::fromString(m_selectedType).value_or(MeetingType::other);
    const Meeting meeting = m_viewModel->createMeeting(m_title, type);
    // A meeting that could not be stored is not recorded: its recording would belong to no
    // meeting after a restart. The store's error is on show in the window's banner.
    const auto& listed = m_viewModel->meetings();
    // The meeting counts as stored only if its id is in the view model's list after createMeeting.
    const bool stored = std::any_of(listed.begin(), listed.end(), [&](const Meeting& m) { return m.id == meeting.id; });
    if (m_startRecording && stored) {
        // The task captures a guarded pointer copy and the meeting by value; if the view model is
        // gone when it runs, nothing starts.
        async::startTask([viewModel = m_viewModel, meeting](async::CancellationToken) -> QCoro::Task<> {
            if (viewModel)
                co_await viewModel->runStartRecording(meeting);
        });
    }
    if (stored)
        emit meetingCreated(Uuid::toText(meeting.id));
    // The sheet is asked to close whether or not the meeting was stored.
    emit closeRequested();
    // The id is returned whenever createMeeting was called, stored or not.
    return Uuid::toText(meeting.id);
}
