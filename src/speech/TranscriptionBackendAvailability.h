#pragma once

#include <QCoroTask>
#include <QLocale>

namespace TranscriptionBackends {

// TranscriptionBackend.isSystemRecognizerAvailable: whether the system recogniser can transcribe the
// user's language here without installing anything, that is whether the model files of the
// current locale's supported equivalent are all present. Bound to no thread; never fails.
QCoro::Task<bool> isSystemRecognizerAvailable();
// The same answer for a given locale and model root (testable without touching the process).
bool isSystemRecognizerAvailableFor(const QLocale& locale, const QString& modelRoot);

}  // namespace TranscriptionBackends
