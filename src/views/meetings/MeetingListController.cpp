/*
 * Connects the list column's QML to three child models it creates and parents: a MeetingListModel
 * fed from the application state, a MeetingSearchModel filtering that list, and an
 * UpcomingEventsModel. Their count and search-text changes are forwarded as contentChanged, so the
 * empty-state properties are read again. The settings object can be swapped at any time, and with
 * none set, reads go to UserSettings::shared(). Deletion takes two steps: requestDelete records
 * the pending meeting and its title, and then confirmDelete or cancelDelete ends it.
 */
#include "MeetingListController.h"

#include "MeetingListModel.h"
#include "MeetingListRules.h"
#include "MeetingSearchModel.h"
#include "UpcomingEventsModel.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/Uuid.h"
#include "settings/UserSettings.h"

#include <QCoreApplication>

MeetingListController::MeetingListController(QObject* parent)
    : QObject(parent)
    , m_list(new MeetingListModel(this))
    , m_search(new MeetingSearchModel(m_list, this))
    , m_upcoming(new UpcomingEventsModel(this))
{
    // A count change of the filtered list or of the upcoming events can flip showsEmptyState. A
    // search-text change also flips emptyTitle and showsEmptyHint, which is why it is forwarded
    // twice.
    connect(m_search, &MeetingSearchModel::countChanged, this, &MeetingListController::contentChanged);
    connect(m_search, &MeetingSearchModel::searchTextChanged, this, &MeetingListController::searchTextChanged);
    connect(m_search, &MeetingSearchModel::searchTextChanged, this, &MeetingListController::contentChanged);
    connect(m_upcoming, &UpcomingEventsModel::countChanged, this, &MeetingListController::contentChanged);
    // Connects to the shared settings from the start, so the banner properties follow them even
    // when QML never sets settings.
    setSettingsObject(nullptr);
}

MeetingListController::~MeetingListController() = default;

QObject* MeetingListController::viewModelObject() const
{
    return m_viewModel.data();
}

void MeetingListController::setViewModelObject(QObject* viewModel)
{
    setViewModel(qobject_cast<MeetingViewModel*>(viewModel));
}

void MeetingListController::setViewModel(MeetingViewModel* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    m_viewModel = viewModel;
    // Both child models follow the same state. The list model drops all its rows when given null.
    m_list->setViewModel(viewModel);
    m_upcoming->setViewModel(viewModel);
    emit viewModelChanged();
    emit contentChanged();
}

QObject* MeetingListController::settingsObject() const
{
    return m_settings.data();
}

void MeetingListController::setSettingsObject(QObject* settings)
{
    // Connections to the previous settings object are dropped before connecting to the new one, so
    // a replaced object no longer fires this controller's signals. An object that is not a
    // UserSettings casts to null, and settings() then uses the shared one.
    for (const QMetaObject::Connection& c : std::as_const(m_settingsConnections))
        disconnect(c);
    m_settings = qobject_cast<UserSettings*>(settings);
    m_settingsConnections = {
        connect(&this->settings(), &UserSettings::welcomeBannerDismissedChanged, this,
                &MeetingListController::welcomeBannerDismissedChanged),
        connect(&this->settings(), &UserSettings::welcomeBannerDismissedChanged, this,
                &MeetingListController::showsWelcomeBannerChanged),
        connect(&this->settings(), &UserSettings::hasRecordedMeetingChanged, this,
                &MeetingListController::showsWelcomeBannerChanged),
    };
    emit settingsChanged();
    emit welcomeBannerDismissedChanged();
    emit showsWelcomeBannerChanged();
}

UserSettings& MeetingListController::settings() const
{
    // m_settings is a QPointer, so a settings object that has been deleted also falls back to the
    // shared one.
    return m_settings ? *m_settings : UserSettings::shared();
}

void MeetingListController::setSelectedMeetingId(const QString& id)
{
    if (id == m_selectedMeetingId)
        return;
    m_selectedMeetingId = id;
    emit selectedMeetingIdChanged();
}

QString MeetingListController::searchText() const
{
    return m_search->searchText();
}

void MeetingListController::setSearchText(const QString& text)
{
    m_search->setSearchText(text);
}

bool MeetingListController::showsEmptyState() const
{
    // Counts the search model's rows, after filtering, so a search with no hits and no upcoming
    // events shows the empty state too.
    return m_search->rowCount() == 0 && m_upcoming->count() == 0;
}

QString MeetingListController::emptyTitle() const
{
    return searchText().isEmpty() ? QCoreApplication::translate("MeetingListView", "No meetings yet")
                                  : QCoreApplication::translate("MeetingListView", "No matching meetings");
}

bool MeetingListController::showsEmptyHint() const
{
    return searchText().isEmpty();
}

bool MeetingListController::showsUpcoming() const
{
    return m_upcoming->count() > 0;
}

bool MeetingListController::welcomeBannerDismissed() const
{
    return settings().welcomeBannerDismissed();
}

bool MeetingListController::showsWelcomeBanner() const
{
    return !settings().welcomeBannerDismissed() && !settings().hasRecordedMeeting();
}

QString MeetingListController::deleteMessage() const
{
    return isDeletePending() ? meetinglist::deleteMessage(m_pendingDeleteTitle) : QString();
}

void MeetingListController::select(const QString& meetingId)
{
    emit selectRequested(meetingId);
}

void MeetingListController::dismissWelcomeBanner()
{
    settings().setWelcomeBannerDismissed(true);
}

void MeetingListController::requestDelete(const QString& meetingId)
{
    // An identifier that does not parse, or one that is not in the list, leaves nothing pending
    // and emits nothing. The title is copied now for the confirmation message.
    const auto id = Uuid::parse(meetingId);
    const int row = id ? m_list->rowOf(*id) : -1;
    if (row < 0)
        return;
    m_pendingDeleteId = meetingId;
    m_pendingDeleteTitle = m_list->meetingAt(row).title;
    emit pendingDeleteChanged();
}

void MeetingListController::cancelDelete()
{
    if (!isDeletePending())
        return;
    m_pendingDeleteId.clear();
    m_pendingDeleteTitle.clear();
    emit pendingDeleteChanged();
}

void MeetingListController::confirmDelete()
{
    if (!isDeletePending())
        return;
    // The id is copied because cancelDelete clears m_pendingDeleteId. The request to clear the
    // selection goes out before the deletion starts.
    const QString id = m_pendingDeleteId;
    if (m_selectedMeetingId == id)
        emit selectRequested(QString());
    if (m_viewModel)
        m_viewModel->deleteMeeting(id);
    // Clears the pending id and title and emits pendingDeleteChanged, which closes the
    // confirmation.
    cancelDelete();
}

void MeetingListController::startQuickMeeting()
{
    if (m_viewModel)
        m_viewModel->startQuickMeeting();
}
