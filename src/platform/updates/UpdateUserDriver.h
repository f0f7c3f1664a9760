#pragma once

#include "platform/updates/Appcast.h"
#include "platform/updates/UpdateInstaller.h"

#include <QString>

#include <functional>

// The updater's windows: what it tells the user and the answers it needs. The app's QML
// windows implement it; tests record the calls.
class UpdateUserDriver {
public:
    enum class Choice { Install, RemindLater, Skip };

    virtual ~UpdateUserDriver() = default;
    // A user-initiated check is running (the window can show it and cancel it).
    virtual void showChecking(std::function<void()> cancel) = 0;
    virtual void showUpToDate(const QString& appName, const QString& version) = 0;
    virtual void showError(const QString& message) = 0;
    // `notify` other than None: this copy cannot replace itself, for that reason; "Install"
    // then opens the release page.
    virtual void showUpdateFound(const updates::AppcastItem& item, const QString& currentVersion, updates::NotifyReason notify,
                                 std::function<void(Choice)> answer) = 0;
    // A check the user asked for, on a copy whose updates come from elsewhere (`reason`: the
    // package manager, Flatpak): nothing was asked of the update feed. Install opens the
    // release page.
    virtual void showUpdatedElsewhere(updates::NotifyReason reason, std::function<void(Choice)> answer) = 0;
    virtual void showDownloadProgress(qint64 received, qint64 total, std::function<void()> cancel) = 0;
    // Verified and waiting for the meeting to end before installing and restarting.
    virtual void showInstallDeferred() = 0;
    virtual void showInstalling() = 0;
    // Takes every window of the updater away.
    virtual void dismiss() = 0;
};
