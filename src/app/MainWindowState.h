#pragma once

#include "app/ContentColumns.h"
#include "app/SidebarSection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ShellViewModel;

// The main window's own state and its selection rules. One per window content: a reopened
// window starts again in the meetings section with nothing selected.
//  1. A change of section to a section (not to none) clears the selected meeting.
//  2. Navigating to a meeting selects the meetings section, then the meeting (so rule 1's
//     clearing comes first and the meeting stays selected).
//  3. When the current meeting changes to another meeting (by identifier, not on first
//     display), the window follows it like rule 2; when it goes away nothing happens.
//  4. Nothing else changes the selection: a selected meeting that left the list shows the
//     placeholder (detailMeetingId is then "").
class MainWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Raw value of the selected section, "" when no row is selected.
    Q_PROPERTY(QString selectedSection READ selectedSectionName WRITE setSelectedSectionName NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString selectedMeetingId READ selectedMeetingId WRITE setSelectedMeetingId NOTIFY selectedMeetingIdChanged)
    // The selected meeting when the list holds it, else "" (the detail shows its placeholder).
    Q_PROPERTY(QString detailMeetingId READ detailMeetingId NOTIFY detailMeetingIdChanged)
    Q_PROPERTY(bool showingNewMeeting READ showingNewMeeting WRITE setShowingNewMeeting NOTIFY showingNewMeetingChanged)
    // "meetingList", "notesList" or "empty"; "meeting", "notes" or "assistant".
    Q_PROPERTY(QString contentKind READ contentKind NOTIFY selectedSectionChanged)
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY selectedSectionChanged)
    Q_PROPERTY(int contentMinimumWidth READ contentMinimumWidth NOTIFY selectedSectionChanged)
    Q_PROPERTY(int contentIdealWidth READ contentIdealWidth NOTIFY selectedSectionChanged)
    Q_PROPERTY(int contentMaximumWidth READ contentMaximumWidth NOTIFY selectedSectionChanged)
    // The width the window's content has (the view sets it); the sidebar follows it.
    Q_PROPERTY(int layoutWidth READ layoutWidth WRITE setLayoutWidth NOTIFY layoutWidthChanged)
    Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed NOTIFY sidebarChanged)
    Q_PROPERTY(int sidebarMinimumWidth READ sidebarMinimumWidth NOTIFY sidebarChanged)
    Q_PROPERTY(int sidebarIdealWidth READ sidebarIdealWidth NOTIFY sidebarChanged)
    Q_PROPERTY(int sidebarMaximumWidth READ sidebarMaximumWidth NOTIFY sidebarChanged)
    Q_PROPERTY(int detailMinimumWidth READ detailMinimumWidth CONSTANT)
    // The narrowest the window's content may be (ContentColumns::minimumContentWidth).
    Q_PROPERTY(int minimumContentWidth READ minimumContentWidth CONSTANT)
    // The sidebar's rows, in order: {rawValue, icon}.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(ShellViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)

public:
    explicit MainWindowState(QObject* parent = nullptr);

    std::optional<SidebarSection> selectedSection() const { return m_section; }
    void setSelectedSection(std::optional<SidebarSection> section);
    QString selectedSectionName() const;
    // Any text other than the three raw values selects no row.
    void setSelectedSectionName(const QString& name);

    QString selectedMeetingId() const { return m_meetingId; }
    void setSelectedMeetingId(const QString& id);
    QString detailMeetingId() const;

    bool showingNewMeeting() const { return m_showingNewMeeting; }
    void setShowingNewMeeting(bool showing);

    ContentColumns columns() const { return ContentColumns::forSection(m_section); }
    QString contentKind() const;
    QString detailKind() const;
    int contentMinimumWidth() const { return columns().minimumWidth; }
    int contentIdealWidth() const { return columns().idealWidth; }
    int contentMaximumWidth() const { return columns().maximumWidth; }

    int layoutWidth() const { return m_layoutWidth; }
    void setLayoutWidth(int width);
    ContentColumns::Sidebar sidebar() const { return ContentColumns::sidebarAt(m_layoutWidth); }
    bool sidebarCollapsed() const { return sidebar().collapsed; }
    int sidebarMinimumWidth() const { return sidebar().minimumWidth; }
    int sidebarIdealWidth() const { return sidebar().idealWidth; }
    int sidebarMaximumWidth() const { return sidebar().maximumWidth; }
    static int detailMinimumWidth() { return ContentColumns::kDetailMinimumWidth; }
    static int minimumContentWidth() { return ContentColumns::minimumContentWidth(); }

    static QVariantList sections();
    ShellViewModel* viewModel() const { return m_viewModel; }
    // The current meeting at this moment counts as already followed (first display).
    void setViewModel(ShellViewModel* viewModel);

    Q_INVOKABLE void navigateToMeeting(const QString& id);

signals:
    void selectedSectionChanged();
    void selectedMeetingIdChanged();
    // A section change cleared the selected meeting: the view animates this change.
    void selectionClearedBySection();
    void detailMeetingIdChanged();
    void showingNewMeetingChanged();
    void viewModelChanged();
    void layoutWidthChanged();
    void sidebarChanged();

private:
    void onCurrentMeetingChanged();
    // Tells the view when detailMeetingId changed, and only then: the detail column's page is
    // rebuilt on that signal, and a page being built must not see it again for no change.
    void updateDetailMeetingId();

    std::optional<SidebarSection> m_section = SidebarSection::meetings;
    QString m_meetingId;
    bool m_showingNewMeeting = false;
    QPointer<ShellViewModel> m_viewModel;
    QString m_followedMeetingId;
    QString m_detailMeetingId;
    int m_layoutWidth = ContentColumns::kWholeSidebarFrom;
};
