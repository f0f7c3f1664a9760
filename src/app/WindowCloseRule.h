#pragma once

// What closing the main window does. With a tray icon the app lives on behind it (the tray
// reopens the window). Without one nothing could reopen the window, so the app quits, except
// while a meeting is recording or paused: then the window is minimised instead, so the
// recording goes on and stays reachable from the task bar. The first close that would quit
// says so first (the user may keep the window); later ones quit at once.
enum class WindowCloseOutcome { closeAndKeepRunning, closeAndQuit, explainThenQuit, minimise };

WindowCloseOutcome windowCloseOutcome(bool trayAvailable, bool meetingInProgress, bool quitNoticeShown);
