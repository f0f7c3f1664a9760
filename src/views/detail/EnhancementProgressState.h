#pragma once

#include "lifecycle/EnhancementPhase.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>

#include <optional>
#include <QtQml/qqmlregistration.h>

class MeetingViewModel;

// What the enhancement progress card shows for one meeting (`meetingId`; the current meeting
// when it is empty), derived from that meeting's enhancement phase each time it changes; Cancel
// goes to the enhancement coordinator for that meeting alone.
class EnhancementProgressState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    Q_PROPERTY(QString stepText READ stepText NOTIFY changed)
    Q_PROPERTY(double barValue READ barValue NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)

public:
    // The checklist: titles and the progress each must pass.
    struct Step {
        const char* title;
        double threshold;
    };
    static const Step kSteps[4];

    explicit EnhancementProgressState(QObject* parent = nullptr);

    QObject* model() const;
    void setModel(QObject* model);
    QString meetingId() const { return m_meetingId; }
    void setMeetingId(const QString& id);
    QString stepText() const;
    double barValue() const;
    bool indeterminate() const;
    QString errorMessage() const;
    // One entry per step: {"title": ..., "done": ...}.
    QVariantList steps() const;

    // Cancels the meeting's enhancement, running or waiting; with none it only sets the idle
    // phase again. Another meeting's enhancement goes on.
    Q_INVOKABLE void cancel();

signals:
    void modelChanged();
    void meetingIdChanged();
    void changed();

private:
    std::optional<QUuid> shownMeeting() const;
    EnhancementPhase phase() const;

    QPointer<MeetingViewModel> m_model;
    QString m_meetingId;
};
