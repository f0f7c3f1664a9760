#include "platform/foundation/LinkOpener.h"

#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QDesktopServices>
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

LinkOpener::Launcher LinkOpener::systemLauncher()
{
    return [](const QUrl& url, std::function<void(bool)> done) {
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (xdgOpen.isEmpty()) {
            // Qt looks for a browser of its own ($BROWSER, a few by name) and says at once.
            done(QDesktopServices::openUrl(url));
            return;
        }
        auto* process = new QProcess(QCoreApplication::instance());
        process->setProgram(xdgOpen);
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Told once: a process that fails to start reports that, one that crashes reports both.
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
