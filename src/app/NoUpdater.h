#pragma once

#include "app/UpdateCheckSource.h"

// The update source while the app ships without an updater: it can never check, so the
// command stays disabled.
class NoUpdater : public UpdateCheckSource {
    Q_OBJECT
public:
    using UpdateCheckSource::UpdateCheckSource;
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override;
};
