#pragma once

#include "platform/updates/AppcastUpdater.h"

// The updater of a build running as `version` and trusting `publicKey` (Ed25519, 32 bytes):
// https only, and how this copy is installed (AppImage, a self-contained folder, or
// notify-only, with the reason).
UpdaterConfiguration updaterConfigurationFor(const QString& version, const QByteArray& publicKey);

// Defined once per executable: the app as shipped trusts the release key and the update server
// (UpdaterSetupRelease.cpp); the package test's separate build trusts a test key and a loopback
// server instead, and is never shipped.
UpdaterConfiguration appUpdaterConfiguration();
// The update server's base address, ending in "/".
QString appUpdateBaseUrl();
