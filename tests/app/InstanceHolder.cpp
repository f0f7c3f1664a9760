// A stand-in for a running copy of the app, for the single-instance tests: it takes the lock
// file it is given and, with a bus name, answers org.freedesktop.Application there as the app
// does. It says on standard output what happens; a line on standard input asks it to "release"
// the lock, "withdraw" the name, or be "slow": from then on it stalls a second before each call
// and each queued step of its bus service, as a copy on a loaded machine may.
//   lirra_instance_holder <lock file> [<bus name>]
#include "app/InstanceLock.h"
#include "app/InstanceService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {
void say(const QByteArray& line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

// Bus calls and queued calls both reach the service as meta-call events.
struct Stall : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            QThread::msleep(1000);
        return false;
    }
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    InstanceLock lock(QString::fromLocal8Bit(argv[1]));
    if (lock.acquire() != InstanceLock::State::held) {
        say("refused");
        return 1;
    }
    QCoreApplication app(argc, argv);
    std::unique_ptr<InstanceService> service;
    if (argc > 2) {
        service = std::make_unique<InstanceService>(
            QDBusConnection::sessionBus(), QString::fromLocal8Bit(argv[2]), [](const QVariantMap& platformData) {
                say("activated " + QJsonDocument(QJsonObject::fromVariantMap(platformData)).toJson(QJsonDocument::Compact));
            });
        if (!service->publish() || !service->ownsName()) {
            say("no bus name");
            return 1;
        }
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        const QByteArray command = QByteArray(buffer, n).trimmed();
        if (command == "release") {
            lock.release();
            say("released");
        } else if (command == "withdraw" && service) {
            service->withdraw();
            say("withdrawn");
        } else if (command == "slow" && service) {
            service->installEventFilter(new Stall);
            say("slow");
        }
    });
    say("ready " + QByteArray::number(QCoreApplication::applicationPid()));
    return QCoreApplication::exec();
}
