#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into QCoreApplication::quit(), so that a logout or a kill
// closes the meeting through aboutToQuit like a normal quit does. The handler only writes to
// a pipe; the main loop reads it. A second signal ends the process the default way, so a
// process whose event loop no longer runs can still be stopped.
class QuitSignalWatcher : public QObject {
    Q_OBJECT

public:
    // Once per process; later calls do nothing. Needs the application object.
    static void install();

private:
    explicit QuitSignalWatcher(int readFd, QObject* parent);
    void readSignal();

    int m_readFd;
    QSocketNotifier* m_notifier;
};
