#pragma once

#include "MeetingListRules.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The card rules the QML binds to: which palette colour the state bar takes and which fill the
// card shows.
class MeetingCardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "amber", "red", "green" or "" for a meeting of stored status `status`.
    Q_INVOKABLE static QString barColor(const QString& status, bool selected)
    {
        return meetinglist::statusBarColor(MeetingStatuses::fromString(status).value_or(MeetingStatus::draft), selected);
    }
    // "selected", "hovered" or "".
    Q_INVOKABLE static QString background(bool selected, bool hovered)
    {
        return meetinglist::cardBackground(selected, hovered);
    }
    // The title of the date section with key `key` ("Today", ...), shown as it stands.
    Q_INVOKABLE static QString groupTitle(const QString& key);
};
