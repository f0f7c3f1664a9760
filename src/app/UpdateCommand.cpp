/*
 * Presents an UpdateCheckSource as a command: enabled only while the source exists and allows a
 * check, with its change signal forwarded, and trigger runs a check only when enabled.
 */
#include "app/UpdateCommand.h"

#include "app/UpdateCheckSource.h"

#include <QCoreApplication>

UpdateCommand::UpdateCommand(UpdateCheckSource* source, QObject* parent) : QObject(parent), m_source(source)
{
    if (source)
        connect(source, &UpdateCheckSource::canCheckForUpdatesChanged, this, &UpdateCommand::enabledChanged);
}

QString UpdateCommand::title()
{
    return QCoreApplication::translate("LirraApp", "Check for Updates\u2026");
}

bool UpdateCommand::isEnabled() const
{
    // A null or destroyed source reads as disabled.
    return m_source && m_source->canCheckForUpdates();
}

bool UpdateCommand::trigger()
{
    if (!isEnabled())
        return false;
    m_source->checkForUpdates();
    return true;
}
