#pragma once

#include "platform/updates/AppcastUpdater.h"

// The updater as this build ships it: the release key's public half, https only, the running
// version, and how this copy is installed (AppImage, a self-contained folder, or notify-only).
UpdaterConfiguration appUpdaterConfiguration();
