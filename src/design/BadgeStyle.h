#pragma once

#include "model/MeetingStatus.h"
#include "model/MeetingType.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// What the status and type badges show: the label and the palette members of its text and
// background. The QML badges read colours by these member names from AdaptiveColors.
class BadgeStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Status {
        QString label;           // translated display text
        const char* textColor;   // palette member
        const char* background;  // palette member
    };
    static Status forStatus(MeetingStatus status);
    // The type's display name: its stored string, shown as is.
    static QString typeName(MeetingType type);

    using QObject::QObject;
    static BadgeStyle* create(QQmlEngine*, QJSEngine*) { return new BadgeStyle; }

    // For QML, by the stored status string ("draft", "recording", "paused", "completed");
    // an unknown string is shown as a draft.
    Q_INVOKABLE QString statusLabel(const QString& status) const;
    Q_INVOKABLE QString statusTextColor(const QString& status) const;
    Q_INVOKABLE QString statusBackground(const QString& status) const;
};
