#pragma once

#include "platform/async/TaskHandle.h"
#include "platform/whisper/WhisperModelDownloader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

// The Whisper model on this computer, and its download when the user asks for it: whether the
// model is on disk and verified, the download's progress in bytes with the time left, Cancel,
// and a failure the user can read and try again from. One instance serves the whole app (the
// first start and the settings show the same download); nothing is downloaded unless asked.
// Main thread; the download itself runs on a pool thread.
class WhisperModelDownload : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY stateChanged)
    Q_PROPERTY(bool downloading READ isDownloading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ isFailed NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ isChecking NOTIFY stateChanged)
    Q_PROPERTY(qint64 receivedBytes READ receivedBytes NOTIFY progressChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)

public:
    enum class State { checking, missing, downloading, ready, failed };
    Q_ENUM(State)

    // Why a download failed, as the user is told.
    enum class Failure { none, offline, serverError, badFile, disk, timedOut, other };

    struct Config {
        QString modelName;  // the back-end's model ("openai_whisper-tiny")
        QString folder;  // the Whisper model folder
        WhisperModelDownloader::Config downloader;
        std::chrono::milliseconds timeLimit{std::chrono::minutes(30)};
    };

    // The app's model and folder; the download server from the environment or the public hub.
    static Config defaultConfig();
    // The app's one instance (created on first use, on the main thread).
    static WhisperModelDownload* shared();

    explicit WhisperModelDownload(Config config, QObject* parent = nullptr);
    ~WhisperModelDownload() override;

    State state() const { return m_state; }
    bool isReady() const { return m_state == State::ready; }
    bool isDownloading() const { return m_state == State::downloading; }
    bool isFailed() const { return m_state == State::failed; }
    bool isChecking() const { return m_state == State::checking; }
    qint64 receivedBytes() const { return m_received; }
    qint64 totalBytes() const { return m_total; }
    double progress() const { return m_total > 0 ? double(m_received) / double(m_total) : 0.0; }
    QString progressText() const;
    QString sizeText() const { return approximateSize(m_total); }
    QString statusText() const;
    QString failureText() const { return failureText(m_failure); }
    Failure failure() const { return m_failure; }

    // Looks at the disk again (the model may have been removed or replaced); never downloads.
    Q_INVOKABLE void refresh();
    // Starts the download (from missing or failed); nothing while one runs or the model is there.
    Q_INVOKABLE void download();
    // Ends a running download; nothing of it is kept.
    Q_INVOKABLE void cancel();

    // Whether the model is on disk and verified now (checked off the main thread; a file once
    // verified is not hashed again). Updates the state when it differs.
    QCoro::Task<bool> checkReady();

    // The texts, as pure functions.
    static QString approximateSize(qint64 bytes);  // "about 78 MB"
    static QString bytesText(qint64 received, qint64 total);  // "12.3 MB of 77.7 MB"
    // Time left from the bytes still to come and the rate so far; empty while unknown.
    static QString timeLeftText(qint64 remainingBytes, double bytesPerSecond);
    static QString failureText(Failure failure);
    static Failure failureOf(const WhisperError& error);

signals:
    void stateChanged();
    void progressChanged();
    // A download ended: true when the model is now in place.
    void finished(bool succeeded);

private:
    struct Outcome {
        bool ok = false;
        Failure failure = Failure::none;
        bool cancelled = false;
        QString detail;
    };

    void setState(State state);
    QCoro::Task<> runDownload();
    void takeProgress();

    Config m_config;
    State m_state = State::checking;
    Failure m_failure = Failure::none;
    qint64 m_total = 0;
    qint64 m_received = 0;
    std::shared_ptr<std::atomic<qint64>> m_latest;  // written by the download thread
    std::shared_ptr<std::atomic<bool>> m_progressPosted;
    QElapsedTimer m_clock;
    qint64 m_rateStartBytes = 0;
    std::optional<std::stop_source> m_stop;
    std::uint64_t m_download = 0;  // the download under way; a cancelled one no longer shows
    async::TaskHandle<> m_task;
    int m_checks = 0;
    bool m_partialsCleared = false;
};
