/*
 * Holds the window's section, selected meeting and layout width, and derives from them what the
 * columns and sidebar show. Each setter ignores an unchanged value and emits its signal only on a
 * real change. The selected meeting feeds detailMeetingId, which is recomputed when the selection
 * or the view model's meeting list changes. It stays empty unless the list holds the selection. A
 * newly current meeting on the view model is followed through navigateToMeeting, the same path the
 * view uses.
 */
#include "app/MainWindowState.h"

#include "app/ShellViewModel.h"

MainWindowState::MainWindowState(QObject* parent) : QObject(parent) {}

void MainWindowState::setSelectedSection(std::optional<SidebarSection> section)
{
    if (section == m_section)
        return;
    m_section = section;
    emit selectedSectionChanged();
    // The clearing runs after selectedSectionChanged and only when a meeting was selected, so
    // selectionClearedBySection fires only for a real clearing. Choosing no section keeps the
    // selected meeting.
    if (section && !m_meetingId.isEmpty()) {
        setSelectedMeetingId({});
        emit selectionClearedBySection();
    }
}

QString MainWindowState::selectedSectionName() const
{
    return m_section ? SidebarSections::rawValue(*m_section) : QString();
}

void MainWindowState::setSelectedSectionName(const QString& name)
{
    setSelectedSection(SidebarSections::fromString(name));
}

void MainWindowState::setSelectedMeetingId(const QString& id)
{
    if (id == m_meetingId)
        return;
    m_meetingId = id;
    emit selectedMeetingIdChanged();
    updateDetailMeetingId();
}

QString MainWindowState::detailMeetingId() const
{
    return m_detailMeetingId;
}

void MainWindowState::updateDetailMeetingId()
{
    // Example: a selected meeting removed from the list keeps selectedMeetingId as it was, but
    // this id becomes empty, so the detail shows its placeholder. With no view model the result is
    // also empty.
    const QString id = m_meetingId.isEmpty() || !m_viewModel || !m_viewModel->meetingIds().contains(m_meetingId)
        ? QString()
        : m_meetingId;
    if (id == m_detailMeetingId)
        return;
    m_detailMeetingId = id;
    emit detailMeetingIdChanged();
}

void MainWindowState::setShowingNewMeeting(bool showing)
{
    if (showing == m_showingNewMeeting)
        return;
    m_showingNewMeeting = showing;
    emit showingNewMeetingChanged();
}

QString MainWindowState::contentKind() const
{
    switch (columns().content) {
    case ContentColumns::Content::meetingList: return QStringLiteral("meetingList");
    case ContentColumns::Content::notesList: return QStringLiteral("notesList");
    case ContentColumns::Content::empty: break;
    }
    return QStringLiteral("empty");
}

QString MainWindowState::detailKind() const
{
    switch (columns().detail) {
    case ContentColumns::Detail::meeting: return QStringLiteral("meeting");
    case ContentColumns::Detail::notes: return QStringLiteral("notes");
    case ContentColumns::Detail::assistant: break;
    }
    return QStringLiteral("assistant");
}

void MainWindowState::setViewModel(ShellViewModel* viewModel)
{
    if (viewModel == m_viewModel)
        return;
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = viewModel;
    // The meeting that is current when a view model is attached counts as followed, so attaching
    // one does not jump to that meeting.
    m_followedMeetingId = viewModel ? viewModel->currentMeetingId() : QString();
    if (viewModel) {
        connect(viewModel, &ShellViewModel::currentMeetingChanged, this, &MainWindowState::onCurrentMeetingChanged);
        connect(viewModel, &ShellViewModel::meetingsChanged, this, &MainWindowState::updateDetailMeetingId);
    }
    emit viewModelChanged();
    updateDetailMeetingId();
}

void MainWindowState::navigateToMeeting(const QString& id)
{
    setSelectedSection(SidebarSection::meetings);
    setSelectedMeetingId(id);
}

void MainWindowState::onCurrentMeetingChanged()
{
    // The current meeting is republished on every status change: only a new identifier counts.
    const QString id = m_viewModel ? m_viewModel->currentMeetingId() : QString();
    if (id == m_followedMeetingId)
        return;
    m_followedMeetingId = id;
    if (!id.isEmpty())
        navigateToMeeting(id);
}

void MainWindowState::setLayoutWidth(int width)
{
    if (width == m_layoutWidth)
        return;
    // The sidebar is computed before and after the change and compared field by field, so
    // sidebarChanged fires only when the new width gives a different sidebar geometry.
    const ContentColumns::Sidebar before = sidebar();
    m_layoutWidth = width;
    emit layoutWidthChanged();
    const ContentColumns::Sidebar after = sidebar();
    if (after.collapsed != before.collapsed || after.minimumWidth != before.minimumWidth
        || after.maximumWidth != before.maximumWidth || after.idealWidth != before.idealWidth)
        emit sidebarChanged();
}

QVariantList MainWindowState::sections()
{
    QVariantList rows;
    for (SidebarSection section : SidebarSections::all())
        rows.append(QVariantMap{{QStringLiteral("rawValue"), SidebarSections::rawValue(section)},
                                {QStringLiteral("icon"), SidebarSections::icon(section)}});
    return rows;
}
