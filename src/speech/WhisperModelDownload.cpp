/*
 * Tracks whether the Whisper model is on disk and verified, and runs its download on request,
 * exposing state, byte progress and readable texts to the main thread. checkReady and runDownload
 * each hand their disk or network work to a pool thread through QtConcurrent and resume on the
 * main thread. There the counters m_checks and m_download decide whether a finished job still owns
 * the state. Progress from the download thread passes through the shared atomics m_latest and
 * m_progressPosted and reaches m_received only in takeProgress. download() and cancel() bump or
 * clear these guards, so that work started earlier lands without effect.
 */
#include "speech/WhisperModelDownload.h"

#include "platform/async/AwaitFuture.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Logging.h"
#include "speech/WhisperSpeechService.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

WhisperModelDownload::Config WhisperModelDownload::defaultConfig()
{
    Config config;
    config.modelName = QString::fromLatin1(WhisperSpeechService::kModelName);
    // An unknown application folder leaves the folder empty. checkReady then reports the model as
    // absent, and runDownload fails with an Io error, both without touching the disk.
    config.folder = WhisperSpeechService::defaultModelFolder().value_or(QString());
    config.downloader.prepareFolder = [](const QString& folder, QString* error) {
        return AppPaths::makePrivateFolder(folder, error);
    };
    config.downloader.openFolder = [](const QString& folder) { return AppPaths::openPrivateFolder(folder, false); };
    return config;
}

WhisperModelDownload* WhisperModelDownload::shared()
{
    // Owned by the application object: it goes with the event loop it works on.
    static QPointer<WhisperModelDownload> instance;
    // The QPointer turns null once the instance is destroyed, so the next call creates a fresh one
    // instead of returning a dangling pointer.
    if (!instance)
        instance = new WhisperModelDownload(defaultConfig(), QCoreApplication::instance());
    return instance;
}

WhisperModelDownload::WhisperModelDownload(Config config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_latest(std::make_shared<std::atomic<qint64>>(0))
    , m_progressPosted(std::make_shared<std::atomic<bool>>(false))
{
    // The catalog's size is the total for progress. A model missing from the catalog leaves
    // m_total at 0, so progress() stays 0 and sizeText reads "about 0 MB".
    if (const auto entry = m_config.downloader.catalog.find(m_config.modelName))
        m_total = entry->size;
    // The object starts in State::checking; the check runs asynchronously and settles the state
    // later.
    refresh();
}

WhisperModelDownload::~WhisperModelDownload()
{
    // Reaches the pool thread through the token runDownload captured. The coroutine itself holds
    // only a QPointer, so it returns on resume without touching the destroyed object.
    if (m_stop)
        m_stop->request_stop();
    m_task.cancel();
}

void WhisperModelDownload::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

void WhisperModelDownload::refresh()
{
    // A check during a download would hash a file still being written and could declare the model
    // missing. checkReady refuses in that case too.
    if (m_state == State::downloading)
        return;
    async::startTask([self = QPointer(this)](async::CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->checkReady();
    });
}

QCoro::Task<bool> WhisperModelDownload::checkReady()
{
    if (m_state == State::downloading)
        co_return false;
    QPointer<WhisperModelDownload> self(this);
    // Each check takes a number, and only the latest may change the state. Example: two refreshes
    // give checks 1 and 2; if check 1 finishes last, check != m_checks, so its answer is returned
    // but ignored. download() also bumps the counter.
    const int check = ++m_checks;
    // Copied by value for the pool job, which must not read members of an object the main thread
    // may change or destroy meanwhile.
    const auto downloader = m_config.downloader;
    const QString name = m_config.modelName;
    const QString folder = m_config.folder;
    // The first look of this instance (the app's start) also clears what a download killed
    // before it finished left behind.
    const bool clearPartials = std::exchange(m_partialsCleared, true) == false;
    // Hashing 78 MB takes a moment: never on the main thread.
    const auto ready = co_await async::awaitFuture(QtConcurrent::run([downloader, name, folder, clearPartials] {
        // No folder: not ready, and nothing is cleared or hashed.
        if (folder.isEmpty())
            return false;
        const WhisperModelDownloader files(downloader);
        if (clearPartials)
            files.removeStalePartials(folder);
        return files.hasVerifiedModel(name, folder);
    }));
    // A future that produced no value counts as not ready.
    const bool isReady = ready.value_or(false);
    // The answer is still returned to the awaiting caller even when it may no longer change the
    // state.
    if (!self || check != m_checks || m_state == State::downloading)
        co_return isReady;
    // Found: any other state becomes ready. Absent: ready or checking becomes missing. A failed
    // state is kept while the file is still absent, so the failure text stays visible.
    if (isReady && m_state != State::ready) {
        setState(State::ready);
    } else if (!isReady && (m_state == State::ready || m_state == State::checking)) {
        // Without this, a bar left full from an earlier download would stay shown after the model
        // vanished.
        m_received = 0;
        emit progressChanged();
        setState(State::missing);
    }
    co_return isReady;
}

void WhisperModelDownload::download()
{
    // From ready nothing happens. A refresh must first find the file gone and move to missing.
    if (m_state == State::downloading || m_state == State::ready)
        return;
    ++m_checks;  // a check still running no longer decides the state
    m_failure = Failure::none;
    m_received = 0;
    m_latest->store(0);
    m_rateStartBytes = 0;
    // Start of the rate measurement that progressText divides by.
    m_clock.start();
    // A fresh stop source per download. cancel() resets it, and runDownload reads a missing source
    // as a cancelled run.
    m_stop.emplace();
    // The run's number. runDownload keeps its own copy and drops its outcome if a newer download
    // has started since.
    ++m_download;
    setState(State::downloading);
    emit progressChanged();
    // Kept in m_task so the destructor can cancel it.
    m_task = async::startTask([self = QPointer(this)](async::CancellationToken) -> QCoro::Task<> {
        if (self)
            co_await self->runDownload();
    });
}

void WhisperModelDownload::cancel()
{
    if (m_state != State::downloading)
        return;
    // The pool thread sees the stop through its token. Resetting m_stop makes runDownload drop the
    // outcome on resume, so the state stays missing even if the transfer completed just then.
    if (m_stop)
        m_stop->request_stop();
    m_stop.reset();
    // Whatever the cancelled download still does, it no longer shows: the temporary file is
    // removed when its thread notices the stop, within a moment.
    m_received = 0;
    emit progressChanged();
    setState(State::missing);
}

QCoro::Task<> WhisperModelDownload::runDownload()
{
    QPointer<WhisperModelDownload> self(this);
    const std::uint64_t mine = m_download;
    // Needs m_stop set, as download() leaves it just before starting the task.
    const std::stop_token token = m_stop->get_token();
    auto config = m_config.downloader;
    auto latest = m_latest;
    auto posted = m_progressPosted;
    // Runs on the download thread. It stores the latest count and posts at most one update to the
    // main loop at a time. The posted lambda clears the flag before reading, so a burst of 100
    // callbacks yields one post carrying the newest value, and later bytes trigger a new post.
    config.progress = [latest, posted, self](qint64 received, qint64) {
        latest->store(received);
        // At most one update waits on the main loop at a time.
        if (!posted->exchange(true)) {
            // Posted to the application object so it runs on the main thread even when the
            // download object is gone; self is checked inside.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, posted] {
                posted->store(false);
                if (self)
                    self->takeProgress();
            }, Qt::QueuedConnection);
        }
    };
    const QString name = m_config.modelName;
    const QString folder = m_config.folder;
    // The deadline is fixed now, on the main thread, from timeLimit.
    const auto deadline = std::chrono::steady_clock::now() + m_config.timeLimit;
    const auto result = co_await async::awaitFuture(QtConcurrent::run([config, name, folder, deadline, token] {
        // Every error is turned into an Outcome on the pool thread, so none crosses the future.
        // Only the Cancelled kind marks the outcome as cancelled.
        Outcome outcome;
        try {
            if (folder.isEmpty())
                throw WhisperError(WhisperError::Kind::Io, "Whisper model download failed: the app's data folder is unknown");
            WhisperModelDownloader(config).obtainPath(name, folder, deadline, token);
            outcome.ok = true;
        } catch (const WhisperError& e) {
            outcome.cancelled = e.kind() == WhisperError::Kind::Cancelled;
            outcome.failure = failureOf(e);
            outcome.detail = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            outcome.failure = Failure::other;
            outcome.detail = QStringLiteral("Whisper model download failed: ") + QString::fromUtf8(e.what());
        }
        return outcome;
    }));
    // Cancelled (or replaced by a newer download) meanwhile: this one no longer shows.
    if (!self || !m_stop || m_download != mine)
        co_return;
    m_stop.reset();
    // A future without a value counts as a plain failure with a generic detail.
    const Outcome outcome = result.value_or(Outcome{false, Failure::other, false, QStringLiteral("Whisper model download failed: no result")});
    if (outcome.ok) {
        // The bar reads full even if the last posted update never arrived.
        m_received = m_total;
        emit progressChanged();
        setState(State::ready);
        emit finished(true);
        co_return;
    }
    // A cancellation arriving here ends as missing, with no failure recorded and no finished
    // signal.
    if (outcome.cancelled) {
        m_received = 0;
        emit progressChanged();
        setState(State::missing);
        co_return;
    }
    // The downloader's errors say what failed ("Whisper model download failed: HTTP status
    // 404", "Whisper model download timed out"): logged as they are.
    qCWarning(lcWhisperSpeechService, "%s", qUtf8Printable(outcome.detail));
    // Stored before setState, so statusText and failureText already read it when stateChanged
    // fires.
    m_failure = outcome.failure;
    setState(State::failed);
    emit finished(false);
}

void WhisperModelDownload::takeProgress()
{
    // Updates that arrive after a cancel or the end of the download are dropped, so the values
    // those set stay.
    if (m_state != State::downloading)
        return;
    m_received = m_latest->load();
    emit progressChanged();
}

QString WhisperModelDownload::progressText() const
{
    if (m_state != State::downloading)
        return {};
    // Rate is the bytes received since the start divided by the seconds elapsed. Example:
    // 20,000,000 bytes after 4 s is 5,000,000 B/s; with 57,700,000 bytes left that is 11.54 s,
    // shown as "about 20 seconds left".
    const double seconds = double(m_clock.isValid() ? m_clock.nsecsElapsed() : 0) / 1e9;
    // The rate needs a moment of transfer before it means anything.
    const double rate = seconds >= 1.0 ? double(m_received - m_rateStartBytes) / seconds : 0.0;
    const QString left = timeLeftText(m_total - m_received, rate);
    const QString bytes = bytesText(m_received, m_total);
    // During the first second only the byte counts show.
    return left.isEmpty() ? bytes : tr("%1, %2").arg(bytes, left);
}

QString WhisperModelDownload::statusText() const
{
    switch (m_state) {
    case State::checking: return tr("Checking…");
    case State::missing: return tr("Not downloaded");
    case State::downloading: return tr("Downloading…");
    case State::ready: return tr("Downloaded");
    case State::failed: return failureText(m_failure);
    }
    return {};
}

QString WhisperModelDownload::approximateSize(qint64 bytes)
{
    // Decimal megabytes, as download sizes are given.
    return tr("about %1 MB").arg(std::llround(double(bytes) / 1e6));
}

QString WhisperModelDownload::bytesText(qint64 received, qint64 total)
{
    const QLocale locale;
    // One decimal in decimal megabytes, with the user's locale's decimal separator.
    return tr("%1 MB of %2 MB").arg(locale.toString(double(received) / 1e6, 'f', 1), locale.toString(double(total) / 1e6, 'f', 1));
}

QString WhisperModelDownload::timeLeftText(qint64 remainingBytes, double bytesPerSecond)
{
    // The negated test also rejects NaN. A negative remainder, as when more bytes arrive than the
    // catalog total, gives no text.
    if (!(bytesPerSecond > 0.0) || remainingBytes < 0)
        return {};
    const double seconds = double(remainingBytes) / bytesPerSecond;
    if (seconds < 10.0)
        return tr("a few seconds left");
    // Rounded up to tens of seconds: 45 s gives "about 50 seconds left".
    if (seconds < 60.0)
        return tr("about %1 seconds left").arg(int(std::ceil(seconds / 10.0) * 10.0));
    // Rounded up to whole minutes: 61 s gives 2 minutes, while exactly 60 s gives "about a minute
    // left".
    const int minutes = int(std::ceil(seconds / 60.0));
    return minutes == 1 ? tr("about a minute left") : tr("about %1 minutes left").arg(minutes);
}

QString WhisperModelDownload::failureText(Failure failure)
{
    switch (failure) {
    case Failure::none: return {};
    case Failure::offline:
        return tr("The download could not start: this computer seems to be offline, or the server cannot be reached.");
    case Failure::serverError: return tr("The download failed: the server answered with an error. Try again later.");
    case Failure::badFile: return tr("The downloaded file was damaged and has been discarded.");
    case Failure::disk: return tr("The model could not be saved on this computer. Check the free disk space.");
    case Failure::timedOut: return tr("The download took too long and was stopped.");
    case Failure::other: return tr("The download failed.");
    }
    return {};
}

WhisperModelDownload::Failure WhisperModelDownload::failureOf(const WhisperError& error)
{
    // A download error's specific reason wins over its kind, and refused maps to other. A reason
    // outside these cases falls through to the kind.
    if (const auto* download = dynamic_cast<const WhisperDownloadError*>(&error)) {
        switch (download->reason()) {
        case WhisperDownloadError::Reason::unreachable: return Failure::offline;
        case WhisperDownloadError::Reason::serverError: return Failure::serverError;
        case WhisperDownloadError::Reason::badFile: return Failure::badFile;
        case WhisperDownloadError::Reason::disk: return Failure::disk;
        case WhisperDownloadError::Reason::refused: return Failure::other;
        }
    }
    // Any other kind, Cancelled included, reads as other.
    switch (error.kind()) {
    case WhisperError::Kind::TimedOut: return Failure::timedOut;
    case WhisperError::Kind::Verification: return Failure::badFile;
    case WhisperError::Kind::Io: return Failure::disk;
    case WhisperError::Kind::Download: return Failure::serverError;
    default: return Failure::other;
    }
}
