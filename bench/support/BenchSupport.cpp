/*
 * Shared helpers for the benchmarks. Some prepare the environment before the application object
 * exists: quick mode, an offscreen Quick setup, private XDG folders and the app's names. Others
 * read this process's start time and memory from Linux's /proc, and return -1 when the file cannot
 * be opened.
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <unistd.h>

namespace BenchSupport {

bool quickRun()
{
    const QByteArray value = qgetenv("LIRRA_BENCH_QUICK");
    // An unset variable, an empty value and "0" all mean a full run; any other value, such as "1",
    // means quick.
    return !value.isEmpty() && value != "0";
}

void prepareOffscreenQuick(bool basicStyle)
{
    // The defaults are set only when the variable is empty or unset, so a value from the caller's
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    if (basicStyle)
        QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void usePrivateHome(const QTemporaryDir& home)
{
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
}

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Lirra Notes"));
    QCoreApplication::setOrganizationName(QStringLiteral("com.taldrix.lirra-notes"));
}

double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Field 22, counted after the command name's closing parenthesis (field 2).
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // CLOCK_BOOTTIME counts from boot, the same origin as the start ticks, which are turned into
    // seconds by dividing by the tick rate.
    return double(now.tv_sec) + now.tv_nsec / 1e9 - startTicks / double(sysconf(_SC_CLK_TCK));
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // size()/2 picks the upper middle of an even count: for 4 values it takes index 2.
    return values[values.size() / 2];
}

}  // namespace BenchSupport
