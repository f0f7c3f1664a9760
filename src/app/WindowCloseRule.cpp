#include "app/WindowCloseRule.h"

WindowCloseOutcome windowCloseOutcome(bool trayAvailable, bool meetingInProgress)
{
    if (trayAvailable)
        return WindowCloseOutcome::closeAndKeepRunning;
    return meetingInProgress ? WindowCloseOutcome::minimise : WindowCloseOutcome::closeAndQuit;
}
