#pragma once

#include "app/ShellViewModel.h"
#include "lifecycle/MeetingPhase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the tray popover (and the tray menu standing in for it) shows for the application
// state: a header while a meeting is recording, paused or enhancing, Pause/Resume and Stop
// while it is recording or paused, and always the four rows.
class MenuBarPopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ShellViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(bool headerVisible READ headerVisible NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    // "recording", "paused", "enhancing" or "".
    Q_PROPERTY(QString indicator READ indicator NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
    Q_PROPERTY(QString pauseResumeTitle READ pauseResumeTitle NOTIFY changed)
    Q_PROPERTY(QString pauseResumeSymbol READ pauseResumeSymbol NOTIFY changed)

public:
    struct Header {
        bool visible = false;
        bool controls = false;
        QString indicator;
        QString title;         // the meeting's title, or "Meeting" without one
        QString elapsed;       // 01:02:05
        QString pauseResume;   // "Pause" or "Resume"
        QString pauseResumeSymbol;
    };
    static Header headerFor(MeetingPhase phase, bool hasMeeting, const QString& meetingTitle, double elapsedSeconds);

    explicit MenuBarPopoverModel(QObject* parent = nullptr);

    ShellViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(ShellViewModel* viewModel);

    Header header() const;
    bool headerVisible() const { return header().visible; }
    bool controlsVisible() const { return header().controls; }
    QString indicator() const { return header().indicator; }
    QString title() const { return header().title; }
    QString elapsedText() const { return header().elapsed; }
    QString pauseResumeTitle() const { return header().pauseResume; }
    QString pauseResumeSymbol() const { return header().pauseResumeSymbol; }

signals:
    void viewModelChanged();
    void changed();

private:
    QPointer<ShellViewModel> m_viewModel;
};
