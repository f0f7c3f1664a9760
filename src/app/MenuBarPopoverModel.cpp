/*
 * Computes the popover's header from the shell view model each time a property is read. Every
 * getter calls header, which passes the current phase, title and elapsed time to the static
 * headerFor. Nothing is cached. The single changed signal is re-emitted for a change of phase,
 * current meeting or elapsed time. setViewModel also emits it once, so bound views re-read after a
 * swap.
 */
#include "app/MenuBarPopoverModel.h"

#include "app/ShellViewModel.h"
#include "platform/foundation/DateTexts.h"

#include <QCoreApplication>

MenuBarPopoverModel::Header MenuBarPopoverModel::headerFor(MeetingPhase phase, bool hasMeeting,
                                                           const QString& meetingTitle, double elapsedSeconds)
{
    Header h;
    h.visible = phase == MeetingPhase::recording || phase == MeetingPhase::paused || phase == MeetingPhase::enhancing;
    // Controls show only while recording or paused. While enhancing, the header shows without
    // Pause/Resume or Stop.
    h.controls = phase == MeetingPhase::recording || phase == MeetingPhase::paused;
    switch (phase) {
    case MeetingPhase::recording: h.indicator = QStringLiteral("recording"); break;
    case MeetingPhase::paused: h.indicator = QStringLiteral("paused"); break;
    case MeetingPhase::enhancing: h.indicator = QStringLiteral("enhancing"); break;
    default: break;
    }
    h.title = hasMeeting ? meetingTitle : QCoreApplication::translate("MenuBarPopoverView", "Meeting");
    h.elapsed = DateTexts::elapsed(elapsedSeconds);
    const bool paused = phase == MeetingPhase::paused;
    h.pauseResume = paused ? QCoreApplication::translate("MenuBarPopoverView", "Resume")
                           : QCoreApplication::translate("MenuBarPopoverView", "Pause");
    h.pauseResumeSymbol = paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
    return h;
}

MenuBarPopoverModel::MenuBarPopoverModel(QObject* parent) : QObject(parent) {}

void MenuBarPopoverModel::setViewModel(ShellViewModel* viewModel)
{
    if (viewModel == m_viewModel)
        return;
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = viewModel;
    if (viewModel) {
        connect(viewModel, &ShellViewModel::phaseChanged, this, &MenuBarPopoverModel::changed);
        connect(viewModel, &ShellViewModel::currentMeetingChanged, this, &MenuBarPopoverModel::changed);
        connect(viewModel, &ShellViewModel::elapsedTimeChanged, this, &MenuBarPopoverModel::changed);
    }
    emit viewModelChanged();
    emit changed();
}

MenuBarPopoverModel::Header MenuBarPopoverModel::header() const
{
    // With no view model the header is built as for idle with zero time, so it is hidden and every
    // getter still returns a value.
    if (!m_viewModel)
        return headerFor(MeetingPhase::idle, false, {}, 0);
    return headerFor(m_viewModel->phase(), m_viewModel->hasCurrentMeeting(), m_viewModel->currentMeetingTitle(),
                     m_viewModel->elapsedTime());
}
