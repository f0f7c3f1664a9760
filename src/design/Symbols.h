#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The views name symbols by the names the design uses ("mic.fill"); this one table maps each
// name onto a bundled monochrome SVG (Lucide icons, ISC licence), which SymbolImage tints.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Entry {
        const char* name;  // symbol name
        const char* file;  // bundled icon's file name, without ".svg"
        bool filled;       // a ".fill" symbol whose outline icon reads better filled
    };
    static const Entry* find(QStringView name);
    // Resource path of the symbol's SVG ("" for a name the table lacks).
    static QString resourcePath(QStringView name);
    static QStringList names();

    using QObject::QObject;
    static Symbols* create(QQmlEngine*, QJSEngine*) { return new Symbols; }

    Q_INVOKABLE bool contains(const QString& name) const { return find(name) != nullptr; }
    // "qrc:" URL of the symbol's SVG, for an Image that wants it untinted.
    Q_INVOKABLE QString source(const QString& name) const;
};
