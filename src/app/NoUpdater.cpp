#include "app/NoUpdater.h"

void NoUpdater::checkForUpdates()
{
    // Never reached through UpdateCommand, which is disabled while no check can start.
}
