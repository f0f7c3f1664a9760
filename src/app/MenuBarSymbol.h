#pragma once

#include "lifecycle/MeetingPhase.h"

#include <QString>

// The tray icon's symbol for the meeting phase: recording, paused and enhancing have their
// own; every other phase shows the app's leaf.
QString menuBarSymbol(MeetingPhase phase);
