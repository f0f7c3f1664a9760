#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UpdateCheckSource;

// The "Check for Updates…" command: its title, its key (Ctrl+Shift+U, the upper-case U with
// the command modifier) and its enabled state, which follows the update source as it changes.
// Triggering it while disabled does nothing, whatever invoked it (menu item or key).
class UpdateCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString shortcut READ shortcut CONSTANT)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)
public:
    explicit UpdateCommand(UpdateCheckSource* source, QObject* parent = nullptr);

    static QString title();
    static QString shortcut() { return QStringLiteral("Ctrl+Shift+U"); }
    bool isEnabled() const;
    // Asks the updater for a user-initiated check when enabled; returns whether it did.
    Q_INVOKABLE bool trigger();

signals:
    void enabledChanged();

private:
    QPointer<UpdateCheckSource> m_source;
};
