#pragma once

#include "WhisperModelCatalog.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stop_token>

// Provides the verified bytes of a pinned model file from the Whisper model folder, downloading
// it first when it is missing or does not match its pin. Downloads go to a temporary file that
// is renamed into place only when whole and verified; one download at a time per folder
// (a lock file, honoured across threads and processes). HTTPS only, except plain HTTP to
// a loopback host (for tests); redirects follow the same rule. Blocking: run it off the main
// thread (it spins its own event loop for the network).
class WhisperModelDownloader {
public:
    struct Config {
        // Folder URL the file name is appended to. Empty: $LIRRA_WHISPER_MODEL_BASE_URL, else
        // the public hub's whisper ggml repository.
        QUrl baseUrl;
        WhisperModelCatalog catalog = WhisperModelCatalog::builtIn();
    };

    static constexpr const char* kDefaultBaseUrl = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";

    explicit WhisperModelDownloader(Config config);

    // The path of the verified file (downloaded first when needed). Throws WhisperError:
    // UnknownModel, Download, Verification, Io, TimedOut, Cancelled.
    QString obtainPath(const QString& modelName, const QString& folder, std::chrono::steady_clock::time_point deadline,
                       std::stop_token stop = {}) const;
    // obtainPath() and the file's bytes. Throws as obtainPath() does.
    QByteArray obtain(const QString& modelName, const QString& folder, std::chrono::steady_clock::time_point deadline,
                      std::stop_token stop = {}) const;

    QUrl baseUrl() const { return m_baseUrl; }
    static bool isAllowedUrl(const QUrl& url);

private:
    void download(const WhisperModelCatalog::Entry& entry, const QString& path,
                  std::chrono::steady_clock::time_point deadline, const std::stop_token& stop) const;

    Config m_config;
    QUrl m_baseUrl;
};
