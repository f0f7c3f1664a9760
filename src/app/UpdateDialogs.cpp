/*
 * Drives one QML update window, built on first use, through its pages, setting the page, title,
 * message and progress that the window reads on each changed. Each show call also sets or clears
 * two pending callbacks: m_cancel for a running check or download, and m_answer for the reply to a
 * question. The window's buttons call install, remindLater, skip, cancel and close, which take a
 * callback out before calling it, so each callback runs at most once. dismiss drops both callbacks
 * and hides the window.
 */
#include "app/UpdateDialogs.h"

#include "app/WindowPlacement.h"
#include "platform/foundation/Logging.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

LIRRA_LOGGING_CATEGORY(lcUpdateDialogs, "UpdateDialogs")

UpdateDialogs::UpdateDialogs(QQmlEngine& engine, QObject* parent) : QObject(parent), m_engine(engine) {}

UpdateDialogs::~UpdateDialogs()
{
    // The window is given C++ ownership when built, so it is deleted here; a null pointer makes
    // this a no-op.
    delete m_window.data();
}

QQuickWindow* UpdateDialogs::window() const
{
    return m_window.data();
}

QString UpdateDialogs::byteText(qint64 bytes)
{
    const QLocale locale;
    // Decimal units of 1000, capped at GB. For example, 1,500,000 is divided twice to 1.5, giving
    // "1.5 MB"; 25,000 gives "25 KB" with no decimal, since it is at least 10.
    if (bytes < 1000)
        return tr("%1 bytes").arg(locale.toString(bytes));
    static const char* const units[] = {"KB", "MB", "GB"};
    double value = double(bytes);
    int unit = -1;
    while (unit < 2 && value >= 1000) {
        value /= 1000;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', value < 10 ? 1 : 0), QLatin1String(units[unit]));
}

void UpdateDialogs::show(const QString& page, const QString& title, const QString& message)
{
    m_page = page;
    m_title = title;
    m_message = message;
    emit changed();
    if (!m_window) {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Lirra/App/UpdateWindow.qml")));
        // The window receives this object as its dialogs property when it is created.
        QObject* object = component.createWithInitialProperties({{QStringLiteral("dialogs"), QVariant::fromValue(this)}});
        m_window = qobject_cast<QQuickWindow*>(object);
        if (!m_window) {
            qCWarning(lcUpdateDialogs) << "Cannot build the update window:" << component.errorString();
            // A root that is not a window is deleted, and m_window stays null, so the next show
            // tries to build it again.
            delete object;
            return;
        }
        // Keeps the QML engine from collecting the window.
        QQmlEngine::setObjectOwnership(m_window, QQmlEngine::CppOwnership);
        // Centred only when first built; later shows leave it where it is.
        WindowPlacement::centre(m_window);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void UpdateDialogs::showChecking(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    show(QStringLiteral("checking"), tr("Checking for Updates…"), {});
}

void UpdateDialogs::showUpToDate(const QString& appName, const QString& version)
{
    m_cancel = nullptr;
    show(QStringLiteral("upToDate"), tr("You're up to date!"),
         tr("%1 %2 is currently the newest version available.").arg(appName, version));
}

void UpdateDialogs::showError(const QString& message)
{
    m_cancel = nullptr;
    show(QStringLiteral("error"), tr("Update Error"), message);
}

QString UpdateDialogs::notifyLine(updates::NotifyReason reason)
{
    switch (reason) {
    case updates::NotifyReason::None:
        return {};
    case updates::NotifyReason::PackageManager:
        return tr("This copy is updated by your package manager.");
    case updates::NotifyReason::Flatpak:
        return tr("This copy is updated by Flatpak.");
    case updates::NotifyReason::ReadOnly:
        return tr("This copy's folder cannot be written, so it cannot replace itself.");
    case updates::NotifyReason::SharedFolder:
        return tr("Other users can change this copy's folder, so it does not replace itself. Move it to a folder "
                  "only you can write to update it here.");
    case updates::NotifyReason::NotABundle:
        return tr("This copy cannot replace itself.");
    }
    return {};
}

void UpdateDialogs::showUpdateFound(const updates::AppcastItem& item, const QString& currentVersion,
                                    updates::NotifyReason notify, std::function<void(Choice)> answer)
{
    m_cancel = nullptr;
    m_answer = std::move(answer);
    m_notes = item.releaseNotes;
    // A notify-only update explains who updates this copy instead of offering to install it.
    m_notifyOnly = notify != updates::NotifyReason::None;
    const QString available = tr("Lirra Notes %1 is now available — you have %2.").arg(item.displayVersion(), currentVersion);
    const QString message = m_notifyOnly ? available + u' ' + notifyLine(notify)
                                         : available + u' ' + tr("Would you like to install it now?");
    show(QStringLiteral("found"), tr("A new version of Lirra Notes is available!"), message);
}

void UpdateDialogs::showUpdatedElsewhere(updates::NotifyReason reason, std::function<void(Choice)> answer)
{
    m_cancel = nullptr;
    m_answer = std::move(answer);
    m_notes.clear();
    m_notifyOnly = true;
    // One line: who updates this copy. The window offers the release page.
    show(QStringLiteral("elsewhere"), notifyLine(reason), {});
}

void UpdateDialogs::showDownloadProgress(qint64 received, qint64 total, std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    // -1 marks an unknown total. For example, 512 of 1024 bytes gives 0.5 and "512 bytes of 1.0
    // KB".
    m_progress = total > 0 ? std::clamp(double(received) / double(total), 0.0, 1.0) : -1;
    m_progressText = total > 0 ? tr("%1 of %2").arg(byteText(received), byteText(total)) : byteText(received);
    // Repeated progress updates only emit changed, so the window is not raised and activated on
    // every chunk.
    if (m_page != QLatin1String("downloading"))
        show(QStringLiteral("downloading"), tr("Downloading Update…"), {});
    else
        emit changed();
}

void UpdateDialogs::showInstallDeferred()
{
    m_cancel = nullptr;
    show(QStringLiteral("deferred"), tr("Ready to Install"),
         tr("The update is downloaded and verified. It will be installed, and Lirra Notes restarted, when the "
            "current recording ends."));
}

void UpdateDialogs::showInstalling()
{
    m_cancel = nullptr;
    show(QStringLiteral("installing"), tr("Installing Update…"), {});
}

void UpdateDialogs::dismiss()
{
    m_cancel = nullptr;
    m_answer = nullptr;
    // Clearing the page makes the next download progress call show the window again.
    m_page.clear();
    emit changed();
    if (m_window)
        m_window->hide();
}

void UpdateDialogs::answer(Choice choice)
{
    // m_answer is emptied before the reply runs. A second click then does nothing, and a reply
    // that asks a new question keeps its new callback.
    if (auto reply = std::exchange(m_answer, nullptr))
        reply(choice);
}

void UpdateDialogs::install() { answer(Choice::Install); }
void UpdateDialogs::remindLater() { answer(Choice::RemindLater); }
void UpdateDialogs::skip() { answer(Choice::Skip); }

void UpdateDialogs::cancel()
{
    if (auto cancel = std::exchange(m_cancel, nullptr))
        cancel();
    else if (m_window)
        m_window->hide();
}

void UpdateDialogs::close()
{
    // Closing the window on a question is "later"; on a running download it cancels.
    if (m_answer) {
        answer(Choice::RemindLater);
        return;
    }
    if (auto cancel = std::exchange(m_cancel, nullptr)) {
        cancel();
        return;
    }
    if (m_window)
        m_window->hide();
}
