// One copy of the app per user: the data folder's lock, the hand-over to the copy that holds it
// over the session bus, and the app started a second time. A stand-in process
// (lirra_instance_holder) plays the running copy.
#include "AppProcess.h"
#include "TestSupport.h"
#include "app/BusHandOver.h"
#include "app/DesktopActivation.h"
#include "app/InstanceLock.h"
#include "app/InstanceService.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include <csignal>

namespace {

// The running copy's stand-in: holds `lockPath` and, with a bus name, answers on the bus.
class Holder {
public:
    bool start(const QString& lockPath, const QString& busName = {})
    {
        QStringList arguments{lockPath};
        if (!busName.isEmpty())
            arguments << busName;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(LIRRA_INSTANCE_HOLDER), arguments);
        const QByteArray ready = line();
        if (!ready.startsWith("ready "))
            return false;
        m_pid = ready.mid(6).toLongLong();
        return m_pid == m_process.processId();
    }
    qint64 pid() const { return m_pid; }
    // The next line the stand-in says (empty when it says nothing within the time limit).
    QByteArray line()
    {
        QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        return m_process.readLine().trimmed();
    }
    // Sends a command and returns the stand-in's answer.
    QByteArray ask(const QByteArray& command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(10000);
        return line();
    }
    void kill()
    {
        m_process.kill();  // SIGKILL: nothing of the process runs after it
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

QString uniqueBusName()
{
    // Tests run side by side on one test bus: each takes a name of its own.
    return QStringLiteral("com.taldrix.lirra-notes.test.p%1").arg(QCoreApplication::applicationPid());
}

// The call a start makes to hand over: Activate with the desktop's platform data.
QDBusMessage activateCall(const QString& name, const QVariantMap& platformData)
{
    QDBusMessage call = QDBusMessage::createMethodCall(name, InstanceService::objectPathFor(name),
                                                       QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    call << platformData;
    return call;
}

bool haveSessionBus()
{
    return !BusHandOver::sessionBusAddress().isEmpty() && QDBusConnection::sessionBus().isConnected();
}

// One round of asking the holder and no waiting: `answer` is the time the holder has to answer.
SingleInstance::Waits noWaiting(std::chrono::milliseconds answer = std::chrono::milliseconds(0))
{
    SingleInstance::Waits waits;
    waits.relaunch = std::chrono::milliseconds(0);
    waits.holder = answer;
    waits.pause = [] { FAIL() << "no wait expected"; };
    return waits;
}

}  // namespace

TEST(InstanceLock, ASecondLockOnTheFileIsRefusedUntilTheFirstLetsGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lirra-notes.lock"));
    InstanceLock first(path);
    InstanceLock second(path);
    ASSERT_EQ(first.acquire(), InstanceLock::State::held);
    EXPECT_EQ(second.acquire(), InstanceLock::State::heldElsewhere);
    ASSERT_TRUE(second.holder());
    EXPECT_EQ(second.holder()->pid, QCoreApplication::applicationPid());
    first.release();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(second.acquire(), InstanceLock::State::held);
    EXPECT_EQ(first.acquire(), InstanceLock::State::heldElsewhere);
}

// A copy killed with SIGKILL leaves its lock file behind; the next start takes it over.
TEST(InstanceLock, TheLockOfAKilledHolderIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lirra-notes.lock"));
    Holder holder;
    ASSERT_TRUE(holder.start(path));
    InstanceLock lock(path);
    ASSERT_EQ(lock.acquire(), InstanceLock::State::heldElsewhere);
    ASSERT_TRUE(lock.holder());
    EXPECT_EQ(lock.holder()->pid, holder.pid());
    holder.kill();
    ASSERT_TRUE(QFile::exists(path));  // nobody let go of it
    EXPECT_EQ(lock.acquire(), InstanceLock::State::held);
    EXPECT_EQ(lock.holder()->pid, QCoreApplication::applicationPid());
}

// The lock is never stale by its age: a holder that runs for long keeps it.
TEST(InstanceLock, AnOldLockOfALiveHolderStaysHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lirra-notes.lock"));
    Holder holder;
    ASSERT_TRUE(holder.start(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    InstanceLock lock(path);
    EXPECT_EQ(lock.acquire(), InstanceLock::State::heldElsewhere);
    EXPECT_EQ(lock.holder()->pid, holder.pid());
}

// A second start reaches the holder on the bus: it has its window shown, with the desktop's
// tokens of this start, and ends; the holder keeps the lock.
TEST(SingleInstance, ASecondStartHandsOverToTheHolderWithTheDesktopsTokens)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "needs a session bus (scripts/test-env.sh)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lirra-notes.lock"));
    const QString name = uniqueBusName();
    Holder holder;
    ASSERT_TRUE(holder.start(path, name));

    InstanceLock lock(path);
    BusHandOver bus(BusHandOver::sessionBusAddress(), name);
    const QVariantMap platformData{{QStringLiteral("activation-token"), QStringLiteral("token-7")},
                                   {QStringLiteral("desktop-startup-id"), QStringLiteral("launcher-3_TIME4242")}};
    const SingleInstance::Start start =
        SingleInstance::claim(&lock, {}, bus, false, platformData, noWaiting(std::chrono::milliseconds(60000)));
    EXPECT_EQ(start.kind, SingleInstance::Start::Kind::handedOver) << start.refusal.line().toStdString();
    EXPECT_FALSE(lock.isHeld());
    const QByteArray activated = holder.line();
    ASSERT_TRUE(activated.startsWith("activated ")) << activated.constData();
    EXPECT_EQ(QJsonDocument::fromJson(activated.mid(10)).object().toVariantMap(), platformData);

    // The interface's other methods: Open shows the window too; the app has no actions.
    const QString path2 = InstanceService::objectPathFor(name);
    QDBusMessage open = QDBusMessage::createMethodCall(name, path2, QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Open"));
    open << QStringList{QStringLiteral("file:///tmp/x")} << QVariantMap{};
    EXPECT_EQ(QDBusConnection::sessionBus().call(open, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(holder.line(), QByteArray("activated {}"));
    QDBusMessage action = QDBusMessage::createMethodCall(name, path2, QStringLiteral("org.freedesktop.Application"),
                                                         QStringLiteral("ActivateAction"));
    action << QStringLiteral("quit") << QVariantList{} << QVariantMap{};
    const QDBusMessage refused = QDBusConnection::sessionBus().call(action, QDBus::Block, 30000);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
}

// Activations that come together are one showing of the window, with the newest call's tokens;
// a token or startup id larger than a desktop makes is left out, the call still counted.
TEST(SingleInstance, ActivationsAreCoalescedAndOversizedTokensLeftOut)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "needs a session bus (scripts/test-env.sh)";
    QTemporaryDir dir;
    const QString name = uniqueBusName();
    Holder holder;
    ASSERT_TRUE(holder.start(dir.filePath(QStringLiteral("lirra-notes.lock")), name));
    const auto activate = [&](const QVariantMap& data) { return activateCall(name, data); };
    constexpr int kCalls = 2000;
    for (int i = 0; i < kCalls; ++i)
        QDBusConnection::sessionBus().asyncCall(activate({{QStringLiteral("activation-token"), QStringLiteral("t-%1").arg(i)}}));
    const QVariantMap last{{QStringLiteral("activation-token"), QString(5 * 1024 * 1024, u'x')},
                           {QStringLiteral("desktop-startup-id"), QStringLiteral("last_TIME1")}};
    ASSERT_EQ(QDBusConnection::sessionBus().call(activate(last), QDBus::Block, 120000).type(), QDBusMessage::ReplyMessage);
    int shown = 0;
    QByteArray line;
    while (!line.contains("last_TIME1")) {
        line = holder.line();
        ASSERT_TRUE(line.startsWith("activated ")) << line.left(200).constData();
        ++shown;
    }
    // Far fewer showings than calls: each showing stood for all that had come.
    EXPECT_LT(shown, kCalls / 10);
    EXPECT_EQ(QJsonDocument::fromJson(line.mid(10)).object().toVariantMap(),
              (QVariantMap{{QStringLiteral("desktop-startup-id"), QStringLiteral("last_TIME1")}}));
    EXPECT_EQ(InstanceService::acceptedPlatformData({{QStringLiteral("activation-token"), QString(4096, u'a')},
                                                     {QStringLiteral("desktop-startup-id"), QString(4097, u'b')},
                                                     {QStringLiteral("other"), QStringLiteral("x")}}),
              (QVariantMap{{QStringLiteral("activation-token"), QString(4096, u'a')}}));
}

// A start that gave up on a copy that was stopped (it waited for the answer, and went): once the
// copy goes on, the call it left shows nothing; the next start's does.
TEST(SingleInstance, ACallWhoseCallerGaveUpShowsNothing)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "needs a session bus (scripts/test-env.sh)";
    QTemporaryDir dir;
    const QString name = uniqueBusName();
    Holder holder;
    ASSERT_TRUE(holder.start(dir.filePath(QStringLiteral("lirra-notes.lock")), name));
    ASSERT_EQ(::kill(pid_t(holder.pid()), SIGSTOP), 0);
    {
        BusHandOver gaveUp(BusHandOver::sessionBusAddress(), name);
        const BusHandOver::Result answer =
            gaveUp.activate(holder.pid(), {{QStringLiteral("activation-token"), QStringLiteral("gave-up")}}, std::chrono::milliseconds(300));
        EXPECT_EQ(answer.outcome, BusHandOver::Outcome::noAnswer) << answer.detail.toStdString();
    }
    ASSERT_EQ(::kill(pid_t(holder.pid()), SIGCONT), 0);
    const QDBusMessage call = activateCall(name, {{QStringLiteral("activation-token"), QStringLiteral("live")}});
    ASSERT_EQ(QDBusConnection::sessionBus().call(call, QDBus::Block, 60000).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(holder.line(), QByteArray(R"(activated {"activation-token":"live"})"));
}

// A start that has its answer ends at once: on a loaded machine it is gone before the running copy
// gets round to its window, which still shows.
TEST(SingleInstance, AStartThatEndsOnItsAnswerStillGetsTheWindow)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "needs a session bus (scripts/test-env.sh)";
    QTemporaryDir dir;
    const QString name = uniqueBusName();
    Holder holder;
    ASSERT_TRUE(holder.start(dir.filePath(QStringLiteral("lirra-notes.lock")), name));
    ASSERT_EQ(holder.ask("slow"), QByteArray("slow"));
    const QString connection = QStringLiteral("a start that ends on its answer");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(BusHandOver::sessionBusAddress(), connection);
        ASSERT_TRUE(bus.isConnected());
        const QDBusMessage call = activateCall(name, {{QStringLiteral("activation-token"), QStringLiteral("ended")}});
        ASSERT_EQ(bus.call(call, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
    }
    QDBusConnection::disconnectFromBus(connection);
    EXPECT_EQ(holder.line(), QByteArray(R"(activated {"activation-token":"ended"})"));
}

// A holder that does not answer (stopped) keeps a start no longer than its limit: the bus calls
// get what is left of it, not their own 25 s.
TEST(SingleInstance, AHolderThatHangsKeepsAStartNoLongerThanTheLimit)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "needs a session bus (scripts/test-env.sh)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lirra-notes.lock"));
    const QString name = uniqueBusName();
    Holder holder;
    ASSERT_TRUE(holder.start(path, name));
    ASSERT_EQ(::kill(pid_t(holder.pid()), SIGSTOP), 0);
    InstanceLock lock(path);
    BusHandOver bus(BusHandOver::sessionBusAddress(), name);
    SingleInstance::Waits waits;
    waits.holder = std::chrono::milliseconds(2000);
    QElapsedTimer timer;
    timer.start();
    const SingleInstance::Start start = SingleInstance::claim(&lock, {}, bus, false, {}, waits);
    const qint64 took = timer.elapsed();
    ::kill(pid_t(holder.pid()), SIGCONT);
    EXPECT_EQ(start.kind, SingleInstance::Start::Kind::unreachable);
    EXPECT_TRUE(start.refusal.line().contains(QStringLiteral("it does not answer"))) << start.refusal.line().toStdString();
    // Generous for a loaded machine, and well below the bus call's own 25 s.
    EXPECT_LT(took, 12000);
}

// A bus name another process owns (a copy on other data) is not the holder's: nothing is
// handed over to it, and the start says who holds the lock.
TEST(SingleInstance, ANameOwnedByAnotherProcessIsNotTheHolder)
{
    if (!haveSessionBus())
        GTEST_SKIP() << "needs a session bus (scripts/test-env.sh)";
    QTemporaryDir dir;
    const QString name = uniqueBusName();
    Holder onOtherData;
    ASSERT_TRUE(onOtherData.start(dir.filePath(QStringLiteral("other.lock")), name));
    Holder holder;
    ASSERT_TRUE(holder.start(dir.filePath(QStringLiteral("lirra-notes.lock"))));

    InstanceLock lock(dir.filePath(QStringLiteral("lirra-notes.lock")));
    BusHandOver bus(BusHandOver::sessionBusAddress(), name);
    const SingleInstance::Start start = SingleInstance::claim(&lock, {}, bus, false, {}, noWaiting());
    EXPECT_EQ(start.kind, SingleInstance::Start::Kind::unreachable);
    const QString line = start.refusal.line();
    EXPECT_TRUE(line.contains(QStringLiteral("process %1").arg(holder.pid()))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("belongs to process %1").arg(onOtherData.pid()))) << line.toStdString();
    EXPECT_FALSE(lock.isHeld());
}

// What a start does when the holder does not answer on the bus: without a bus it says so at
// once (unless an update started it: then it waits for the copy before to end); with a bus it
// waits for the holder to come onto it or to let go (it is quitting).
TEST(SingleInstance, AStartWaitsForAHolderOffTheBusOnlyWhereItCanEnd)
{
    const struct {
        const char* what;
        bool relaunch;
        bool bus;
        bool holderLetsGo;  // at the first pause
        SingleInstance::Start::Kind expected;
        const char* said;
    } cases[] = {
        {"no bus", false, false, true, SingleInstance::Start::Kind::unreachable, "there is no session bus"},
        {"no bus, started by an update", true, false, true, SingleInstance::Start::Kind::run, ""},
        {"no bus, started by an update, the copy before stays", true, false, false,
         SingleInstance::Start::Kind::unreachable, "there is no session bus"},
        {"a bus, the holder quitting", false, true, true, SingleInstance::Start::Kind::run, ""},
        {"a bus, the holder never on it", false, true, false, SingleInstance::Start::Kind::unreachable,
         "it is not on the session bus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bus && !haveSessionBus()) {
            ADD_FAILURE() << "needs a session bus (scripts/test-env.sh)";
            continue;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lirra-notes.lock"));
        Holder holder;
        ASSERT_TRUE(holder.start(path));
        InstanceLock lock(path);
        BusHandOver bus(c.bus ? BusHandOver::sessionBusAddress() : QString(), uniqueBusName());
        int pauses = 0;
        SingleInstance::Waits waits;
        // Waits long enough for any machine; the stand-in lets go at the first pause, or the
        // limit is reached after a few pauses.
        waits.relaunch = std::chrono::milliseconds(c.holderLetsGo ? 600000 : 300);
        waits.holder = std::chrono::milliseconds(c.holderLetsGo ? 600000 : 300);
        waits.pause = [&] {
            if (++pauses == 1 && c.holderLetsGo)
                ASSERT_EQ(holder.ask("release"), QByteArray("released"));
            else
                QThread::msleep(50);
        };
        const SingleInstance::Start start = SingleInstance::claim(&lock, {}, bus, c.relaunch, {}, waits);
        const QString line = start.refusal.line();
        EXPECT_EQ(start.kind, c.expected) << line.toStdString();
        EXPECT_EQ(lock.isHeld(), c.expected == SingleInstance::Start::Kind::run);
        if (c.expected == SingleInstance::Start::Kind::unreachable) {
            EXPECT_TRUE(line.contains(QString::fromUtf8(c.said))) << line.toStdString();
            EXPECT_TRUE(line.startsWith(QStringLiteral("lirra-notes: Lirra Notes is already running as process %1")
                                            .arg(holder.pid())))
                << line.toStdString();
            // The file in the way is named, and what to do.
            EXPECT_TRUE(line.contains(path)) << line.toStdString();
            EXPECT_TRUE(line.contains(QStringLiteral("kill %1").arg(holder.pid()))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('\n')));
        }
        if (!c.relaunch && !c.bus)
            EXPECT_EQ(pauses, 0);  // said at once
    }
}

// The app itself, started while another process holds its data folder's lock and with no
// session bus to reach it: it says which process holds which file and what to do, on standard
// error in one line and in a window, and ends once the window is closed, without opening the
// store or the settings.
TEST(SingleInstance, TheAppStartedAgainWithoutABusSaysWhatIsInTheWayWithoutOpeningTheStore)
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (tests/app/run-under-window-manager.sh)";
    apptest::Home home;
    ASSERT_TRUE(QDir().mkpath(home.appData()));
    InstanceLock running(home.lockFile());
    ASSERT_EQ(running.acquire(), InstanceLock::State::held);

    apptest::App app(home, true, QStringLiteral("unix:path=") + home.path(QStringLiteral("no-bus")));
    const QList<apptest::Shown> shown = app.waitForWindows();
    ASSERT_FALSE(shown.isEmpty()) << app.errorOutput().toStdString();
    EXPECT_EQ(shown.first().title, QStringLiteral("Lirra Notes Cannot Start"));
    const QString said = shown.first().texts.join(u'\n');
    const QString line = app.errorOutput().split(u'\n').first();
    const QString expected = QStringLiteral("Lirra Notes is already running as process %1, which this start cannot reach: the "
                                            "session bus does not answer")
                                 .arg(QCoreApplication::applicationPid());
    EXPECT_TRUE(line.startsWith(QStringLiteral("lirra-notes: ") + expected)) << line.toStdString();
    for (const QString& text : {expected, home.lockFile(), QStringLiteral("kill %1").arg(QCoreApplication::applicationPid())}) {
        EXPECT_TRUE(line.contains(text)) << line.toStdString();
        EXPECT_TRUE(said.contains(text)) << said.toStdString();
    }
    EXPECT_EQ(app.closeWindows(), std::optional<int>(SingleInstance::kUnreachableExitCode));

    // Nothing but the lock in the data folder, nothing in the settings folder.
    QStringList left;
    for (const QString& root : {home.data(), home.config()}) {
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << QDir(home.dir.path()).relativeFilePath(it.next());
    }
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("data/com.taldrix.lirra-notes"),
                                 QStringLiteral("data/com.taldrix.lirra-notes/lirra-notes.lock")}));
    EXPECT_EQ(running.holder()->pid, QCoreApplication::applicationPid());
}

// The command line of the app itself, with no display: --version and --help print and end.
TEST(SingleInstance, TheAppAnswersItsOptionsWithoutADisplay)
{
    const struct {
        QStringList arguments;
        int exitCode;
        const char* output;  // how standard output starts
        int errorLines;
    } cases[] = {
        {{QStringLiteral("--version")}, 0, "Lirra Notes " LIRRA_APP_VERSION "\n", 0},
        {{QStringLiteral("--help")}, 0, "Usage: lirra-notes ", 0},
        {{QStringLiteral("--no-such-option")}, 2, "", 1},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(LIRRA_APP_BINARY), c.arguments);
        ASSERT_TRUE(app.waitForFinished(120000));
        const QByteArray output = app.readAllStandardOutput();
        const QByteArray error = app.readAllStandardError();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), c.exitCode) << error.constData();
        EXPECT_TRUE(output.startsWith(c.output)) << output.constData();
        EXPECT_EQ(error.count('\n'), c.errorLines) << error.constData();
        // Nothing was made: no data folder, no lock.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
    }
}
