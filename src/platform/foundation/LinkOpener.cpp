#include "platform/foundation/LinkOpener.h"

#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

LIRRA_LOGGING_CATEGORY(lcLinkOpener, "LinkOpener")

LinkOpener::LinkOpener(Launcher launcher, QObject* parent) : QObject(parent), m_launcher(std::move(launcher)) {}

LinkOpener& LinkOpener::shared()
{
    // Owned by the application, so that an opener still running is ended with it (the program
    // it started keeps running).
    static QPointer<LinkOpener> instance;
    if (!instance)
        instance = new LinkOpener(systemLauncher(), QCoreApplication::instance());
    return *instance;
}

namespace {

// Runs an opener as its own process, without a shell: its exit status says whether a program
// took the address. Told once: a process that fails to start reports that, one that crashes
// reports both.
void runOpener(const QString& program, const QStringList& arguments, std::function<void(bool)> done)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto tell = [answer](bool opened) {
        if (*answer) {
            auto once = std::move(*answer);
            *answer = nullptr;
            once(opened);
        }
    };
    QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell(false);
        process->deleteLater();
    });
    process->start();
}

}  // namespace

std::optional<QStringList> LinkOpener::browserCommand(const QUrl& url)
{
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    const QString address = url.toString(QUrl::FullyEncoded);
    // The browser the user named first ($DEFAULT_BROWSER, then $BROWSER, which may list several
    // commands apart by ":", each with "%s" where the address goes), then the system's.
    QStringList commands;
    for (const char* variable : {"DEFAULT_BROWSER", "BROWSER"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.trimmed().isEmpty())
            commands += value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    commands += {QStringLiteral("x-www-browser"), QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
                 QStringLiteral("chromium"), QStringLiteral("google-chrome")};
    for (const QString& command : std::as_const(commands)) {
        QStringList parts = QProcess::splitCommand(command);
        if (parts.isEmpty())
            continue;
        const QString program = QStandardPaths::findExecutable(parts.takeFirst());
        if (program.isEmpty())
            continue;
        bool placed = false;
        for (QString& part : parts) {
            if (part.contains(QLatin1String("%s"))) {
                part.replace(QLatin1String("%s"), address);
                placed = true;
            }
        }
        if (!placed)
            parts.append(address);
        return QStringList{program} + parts;
    }
    return std::nullopt;
}

LinkOpener::Launcher LinkOpener::systemLauncher()
{
    return [](const QUrl& url, std::function<void(bool)> done) {
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!xdgOpen.isEmpty()) {
            runOpener(xdgOpen, {url.toString(QUrl::FullyEncoded)}, std::move(done));
            return;
        }
        // Without the desktop's opener, a web address goes to a browser found here; never to
        // Qt's own search, which writes its failure to the terminal (the app's message window
        // says it already). A mail address has no opener then.
        if (auto command = browserCommand(url)) {
            const QString program = command->takeFirst();
            runOpener(program, *command, std::move(done));
            return;
        }
        done(false);
    };
}

QString LinkOpener::copyableText(const QUrl& url)
{
    if (url.scheme() == QLatin1String("mailto"))
        return url.path();
    return url.toString();
}

void LinkOpener::open(const QUrl& url)
{
    if (!m_launcher)
        return;
    QPointer<LinkOpener> self(this);
    m_launcher(url, [self, url](bool opened) {
        if (opened || !self)
            return;
        qCWarning(lcLinkOpener) << "No program opened a" << url.scheme() << "address";
        // Always on a later turn: the window that asked may close first (the update window).
        QMetaObject::invokeMethod(
            self.data(), [self, url] {
                if (self)
                    emit self->openFailed(url);
            },
            Qt::QueuedConnection);
    });
}
