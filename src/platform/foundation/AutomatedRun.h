#pragma once

#include <QtGlobal>

// An automated run (the tests, a CI container): the app makes no launch-time offers and shows no
// notices meant for a person at the desktop. LIRRA_AUTOMATED_RUN is the project's own marker;
// "XCTestBundlePath" is the name test drivers of the first releases set, honoured unchanged.
inline bool isAutomatedRun()
{
    return qEnvironmentVariableIsSet("LIRRA_AUTOMATED_RUN") || qEnvironmentVariableIsSet("XCTestBundlePath");
}
