#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// How the privacy badge looks in each of its three modes ("recording", "processing", "idle";
// any other text reads as "idle"): its label, the palette members of its dot and its capsule,
// the dot's diameter and the length of one pulse (0: the dot stands still).
class PrivacyPulseStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    enum class Mode { recording, processing, idle };
    Q_ENUM(Mode)

    static Mode modeFrom(const QString& text);

    Q_INVOKABLE static QString label(const QString& mode);
    Q_INVOKABLE static QString dotColorName(const QString& mode);
    Q_INVOKABLE static QString backgroundColorName(const QString& mode);
    Q_INVOKABLE static double dotDiameter(const QString& mode);
    // Milliseconds each way.
    Q_INVOKABLE static int pulseDuration(const QString& mode);
};
