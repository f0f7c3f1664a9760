#pragma once

#include <QString>

#include <vector>

class QTemporaryDir;

namespace BenchSupport {

// LIRRA_BENCH_QUICK set (and not "0"): the short smoke run CI makes of every benchmark.
bool quickRun();

// Before the application object: offscreen unless QT_QPA_PLATFORM names a platform, the
// software scene graph unless QT_QUICK_BACKEND names one, and, with `basicStyle`, the Basic
// controls style the app itself uses.
void prepareOffscreenQuick(bool basicStyle);

// Points XDG_CONFIG_HOME and XDG_DATA_HOME into `home`, so that the settings and the store a
// benchmark makes stay out of the user's own.
void usePrivateHome(const QTemporaryDir& home);

// The application and organization names the app runs under (they name its folders).
void setApplicationNames();

// Seconds since this process started (kernel start time, 10 ms resolution).
double secondsSinceProcessStart();

// Resident memory of this process in MB, or -1 when it cannot be read.
double residentMb();

// The middle value (the upper one of an even count); `values` must not be empty.
double median(std::vector<double> values);

}  // namespace BenchSupport
