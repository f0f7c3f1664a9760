#pragma once

#include "MeetingSearchModel.h"
#include "UpcomingEventsModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MeetingListModel;
class MeetingViewModel;
class UserSettings;

// What the meeting list column shows and does: the searched and grouped meetings, the
// upcoming events, the empty state, the welcome banner, the selection requests and the
// delete confirmation. Every change of data goes through the application state.
class MeetingListController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application state (a MeetingViewModel); none shows an empty list.
    Q_PROPERTY(QObject* viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // The user settings holding "welcomeBannerDismissed" and "hasRecordedMeeting" (a
    // UserSettings); none: the shared one.
    Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY settingsChanged)
    // The window's selection, bound in; changes go out through selectRequested.
    Q_PROPERTY(QString selectedMeetingId READ selectedMeetingId WRITE setSelectedMeetingId NOTIFY selectedMeetingIdChanged)
    Q_PROPERTY(MeetingSearchModel* meetings READ meetings CONSTANT)
    Q_PROPERTY(UpcomingEventsModel* upcoming READ upcoming CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY contentChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY contentChanged)
    Q_PROPERTY(bool showsEmptyHint READ showsEmptyHint NOTIFY contentChanged)
    Q_PROPERTY(bool showsUpcoming READ showsUpcoming NOTIFY contentChanged)
    Q_PROPERTY(bool welcomeBannerDismissed READ welcomeBannerDismissed NOTIFY welcomeBannerDismissedChanged)
    // The welcome banner shows until it is dismissed or the user's first meeting is recorded.
    Q_PROPERTY(bool showsWelcomeBanner READ showsWelcomeBanner NOTIFY showsWelcomeBannerChanged)
    Q_PROPERTY(bool isDeletePending READ isDeletePending NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString pendingDeleteId READ pendingDeleteId NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY pendingDeleteChanged)

public:
    explicit MeetingListController(QObject* parent = nullptr);
    ~MeetingListController() override;

    QObject* viewModelObject() const;
    void setViewModelObject(QObject* viewModel);
    void setViewModel(MeetingViewModel* viewModel);
    QObject* settingsObject() const;
    void setSettingsObject(QObject* settings);

    QString selectedMeetingId() const { return m_selectedMeetingId; }
    void setSelectedMeetingId(const QString& id);
    MeetingSearchModel* meetings() const { return m_search; }
    MeetingListModel* listModel() const { return m_list; }
    UpcomingEventsModel* upcoming() const { return m_upcoming; }
    QString searchText() const;
    void setSearchText(const QString& text);

    bool showsEmptyState() const;
    QString emptyTitle() const;
    bool showsEmptyHint() const;
    bool showsUpcoming() const;
    bool welcomeBannerDismissed() const;
    bool showsWelcomeBanner() const;
    bool isDeletePending() const { return !m_pendingDeleteId.isEmpty(); }
    QString pendingDeleteId() const { return m_pendingDeleteId; }
    QString deleteMessage() const;

    // A card was clicked.
    Q_INVOKABLE void select(const QString& meetingId);
    // The banner's close button: hidden for good.
    Q_INVOKABLE void dismissWelcomeBanner();
    // The context menu's "Delete Meeting": the confirmation shows.
    Q_INVOKABLE void requestDelete(const QString& meetingId);
    // "Cancel", or the confirmation closed by other means.
    Q_INVOKABLE void cancelDelete();
    // "Delete": clears the selection when it is the pending meeting, starts the deletion and
    // closes the confirmation, in that order.
    Q_INVOKABLE void confirmDelete();
    // "Quick Meeting": a new meeting recording at once; the selection is left alone.
    Q_INVOKABLE void startQuickMeeting();

signals:
    void viewModelChanged();
    void settingsChanged();
    void selectedMeetingIdChanged();
    void searchTextChanged();
    void contentChanged();
    void welcomeBannerDismissedChanged();
    void showsWelcomeBannerChanged();
    void pendingDeleteChanged();
    // The list asks the window to select `meetingId` ("" for none).
    void selectRequested(const QString& meetingId);

private:
    UserSettings& settings() const;

    QPointer<MeetingViewModel> m_viewModel;
    QPointer<UserSettings> m_settings;
    QList<QMetaObject::Connection> m_settingsConnections;
    MeetingListModel* m_list;
    MeetingSearchModel* m_search;
    UpcomingEventsModel* m_upcoming;
    QString m_selectedMeetingId;
    QString m_pendingDeleteId;
    QString m_pendingDeleteTitle;
};
