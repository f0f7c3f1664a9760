#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Texts of the windows' menus: a menu title without its mnemonic marker (what a screen reader
// says: "Edit", not "&Edit") and a key hint in the platform's own words ("Ctrl+Q").
class MenuTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "&Edit" -> "Edit"; "&&" stands for one "&".
    Q_INVOKABLE static QString withoutMnemonic(const QString& text);
    // A key sequence given as text ("Ctrl+N"), a QKeySequence or a StandardKey value, in native
    // text; "" for none.
    Q_INVOKABLE static QString keyHint(const QVariant& sequence);
};
