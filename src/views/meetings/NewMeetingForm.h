#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class MeetingViewModel;

// The new-meeting sheet's state and its create action. The sheet calls reset() each time it
// opens; create() makes one meeting per opening however often it is clicked, starts its
// recording only when the meeting was stored, and then asks the presenter to close.
class NewMeetingForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString selectedType READ selectedType WRITE setSelectedType NOTIFY selectedTypeChanged)
    Q_PROPERTY(bool startRecordingOnCreate READ startRecordingOnCreate WRITE setStartRecordingOnCreate NOTIFY startRecordingOnCreateChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY titleChanged)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY startRecordingOnCreateChanged)
    Q_PROPERTY(QStringList types READ types CONSTANT)

public:
    explicit NewMeetingForm(QObject* parent = nullptr);

    QObject* viewModelObject() const;
    void setViewModelObject(QObject* viewModel);
    void setViewModel(MeetingViewModel* viewModel);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString selectedType() const { return m_selectedType; }
    void setSelectedType(const QString& type);
    bool startRecordingOnCreate() const { return m_startRecording; }
    void setStartRecordingOnCreate(bool on);
    // A title of any character, spaces included, may be created; nothing is trimmed.
    bool canCreate() const { return !m_title.isEmpty(); }
    QString createLabel() const;
    // The seven meeting types in their order, as their display texts.
    static QStringList types();

    // Back to an empty title, "Other" and the switch off, ready for one create.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void toggleStartRecording() { setStartRecordingOnCreate(!m_startRecording); }
    // Creates the meeting (and starts its recording when asked and it was stored), emits
    // meetingCreated when it was stored, then closeRequested. Returns the new meeting's identifier, "" when nothing was made
    // (an empty title, or a second click of the same opening).
    Q_INVOKABLE QString create();

signals:
    void viewModelChanged();
    void titleChanged();
    void selectedTypeChanged();
    void startRecordingOnCreateChanged();
    void closeRequested();
    // A meeting was created and stored: the window opens it (selected in the list).
    void meetingCreated(const QString& meetingId);

private:
    QPointer<MeetingViewModel> m_viewModel;
    QString m_title;
    QString m_selectedType;
    bool m_startRecording = false;
    bool m_created = false;
};
