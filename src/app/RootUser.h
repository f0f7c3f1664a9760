#pragma once

#include <QString>

#include <sys/types.h>

// Started as root, the app works for root, not for the person at the desktop: the meetings go
// to root's home folder, and the person's own sound server, calendars and tray are out of
// reach (they belong to the user's session). The app says so in its log and in one line above
// its window's content.
namespace RootUser {
// The visible line for a process running with effective user `euid`; "" when it is not root.
QString noticeFor(uid_t euid);
// The log's warning for `euid`; "" when it is not root.
QString logWarningFor(uid_t euid);
}  // namespace RootUser
