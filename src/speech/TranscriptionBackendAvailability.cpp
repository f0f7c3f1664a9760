#include "speech/TranscriptionBackendAvailability.h"

#include "platform/sphinx/SphinxModel.h"

namespace TranscriptionBackends {

QCoro::Task<bool> isSystemRecognizerAvailable()
{
    co_return isSystemRecognizerAvailableFor(QLocale(), SphinxModel::modelRoot());
}

bool isSystemRecognizerAvailableFor(const QLocale& locale, const QString& modelRoot)
{
    const auto supported = SphinxModel::supportedLocale(locale, modelRoot);
    if (!supported)
        return false;
    // Only the status is asked; nothing is installed or loaded.
    return SphinxModel::forLocale(*supported, modelRoot).isInstalled();
}

}  // namespace TranscriptionBackends
