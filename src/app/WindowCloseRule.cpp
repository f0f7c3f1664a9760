/*
 * Priority order: a tray always keeps the app running; otherwise a meeting minimises; otherwise
 * quit, with a notice the first time.
 */
#include "app/WindowCloseRule.h"

WindowCloseOutcome windowCloseOutcome(bool trayAvailable, bool meetingInProgress, bool quitNoticeShown)
{
    if (trayAvailable)
        return WindowCloseOutcome::closeAndKeepRunning;
    if (meetingInProgress)
        return WindowCloseOutcome::minimise;
    return quitNoticeShown ? WindowCloseOutcome::closeAndQuit : WindowCloseOutcome::explainThenQuit;
}
