/*
 * Installs handlers that forward a quit signal's number as one byte through a non-blocking pipe.
 * It also creates a watcher object, owned by the application, that wakes on the pipe's read end,
 * drains it and asks the application to quit.
 */
#include "QuitSignalWatcher.h"

#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_writeFd = -1;

void onSignal(int signal)
{
    // write() may change errno, and the code the signal interrupted may still be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = saved;
}
}  // namespace

void QuitSignalWatcher::install()
{
    auto* app = QCoreApplication::instance();
    if (!app || g_writeFd >= 0)
        return;
    std::array<int, 2> fds{};
    // Both ends are non-blocking: a full pipe makes the handler's write fail instead of hanging
    // inside the signal, and the drain loop below stops once the pipe is empty.
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcMeetingLifecycle, "Cannot watch quit signals: %s", strerror(errno));
        return;
    }
    g_writeFd = fds[1];
    new QuitSignalWatcher(fds[0], app);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

QuitSignalWatcher::QuitSignalWatcher(int readFd, QObject* parent)
    : QObject(parent)
    , m_readFd(readFd)
    , m_notifier(new QSocketNotifier(readFd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalWatcher::readSignal);
}

void QuitSignalWatcher::readSignal()
{
    unsigned char byte = 0;
    // Several signals may arrive before the notifier fires; one quit covers them all.
    while (::read(m_readFd, &byte, 1) == 1) {
    }
    QCoreApplication::quit();
}
