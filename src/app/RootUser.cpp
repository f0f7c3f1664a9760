/*
 * Both functions return text only for effective user id 0. The notice is translated for the
 * window, while the log warning stays untranslated.
 */
#include "app/RootUser.h"

#include <QCoreApplication>

namespace RootUser {

QString noticeFor(uid_t euid)
{
    if (euid != 0)
        return {};
    return QCoreApplication::translate("LirraApp",
                                       "Running as root: meetings go to root's home, and your sound and calendars are "
                                       "out of reach. Start Lirra Notes as your own user.");
}

QString logWarningFor(uid_t euid)
{
    if (euid != 0)
        return {};
    return QStringLiteral("Running as root: the meetings are stored in root's home folder, and the desktop user's "
                          "sound server, calendars and tray are out of reach. Build as root if you must, but start "
                          "the app as your own user.");
}

}  // namespace RootUser
