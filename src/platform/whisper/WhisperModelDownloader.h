#pragma once

#include "WhisperError.h"
#include "WhisperModelCatalog.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <stop_token>

// A failed download, with what the user can do about it.
class WhisperDownloadError : public WhisperError {
public:
    enum class Reason {
        unreachable,  // no connection to the server (offline, name not resolved, refused)
        serverError,  // the server answered with an error status or broke off the transfer
        badFile,      // the bytes do not match the pinned size or checksum
        disk,         // the file could not be written or put in place
        refused,      // the address or a redirect is not allowed
    };
    WhisperDownloadError(Kind kind, Reason reason, const std::string& message)
        : WhisperError(kind, message), m_reason(reason)
    {
    }
    Reason reason() const noexcept { return m_reason; }

private:
    Reason m_reason;
};

// Provides the verified bytes of a pinned model file from the Whisper model folder, downloading
// it first when it is missing or does not match its pin. One download at a time per folder (a
// lock file, honoured across threads and processes). HTTPS only, except plain HTTP to a loopback
// host (for tests); redirects follow the same rule. Blocking: run it off the main thread (it
// spins its own event loop for the network).
//
// The folder is made as the app's private folders are (a link in its place is refused). The
// download goes to a new temporary file in the folder, opened without following links, and is
// renamed into place only when whole and verified; a link found under the model's name is moved
// aside, never written through; nothing half-written is kept.
class WhisperModelDownloader {
public:
    // Bytes received so far and the file's whole size; called on the downloading thread.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    struct Config {
        // Folder URL the file name is appended to. Empty: $LIRRA_WHISPER_MODEL_BASE_URL, else
        // the public hub's whisper ggml repository.
        QUrl baseUrl;
        WhisperModelCatalog catalog = WhisperModelCatalog::builtIn();
        Progress progress;
        // Makes the model folder (owner-only, a link in its place refused); empty: a plain
        // version of that. The app passes its own folder rule.
        std::function<bool(const QString& folder, QString* error)> prepareFolder;
        // Opens the existing model folder (O_DIRECTORY, never through a link; -1 when it is
        // missing or refused) without creating it; empty: the folder itself opened with
        // O_NOFOLLOW. The app passes its own folder rule.
        std::function<int(const QString& folder)> openFolder;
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

    // Whether the model is in the folder and matches its pin, without downloading anything. The
    // checksum of a file is computed once per file (same path, inode, size and modification
    // time) in the process. Blocking.
    bool hasVerifiedModel(const QString& modelName, const QString& folder) const;

    // Removes what downloads that never finished (a killed process) left in `folder`: files
    // under the downloader's own temporary names (".<model file>.part-XXXXXX", for the models of
    // the catalog), plain files of this user only; a link, a folder or any other name is left
    // alone. Only while no download runs in the folder (its lock is free); nothing is created.
    // Returns how many it removed. obtainPath() does the same before each download. Blocking.
    int removeStalePartials(const QString& folder) const;

    QUrl baseUrl() const { return m_baseUrl; }
    const WhisperModelCatalog& catalog() const { return m_config.catalog; }
    static bool isAllowedUrl(const QUrl& url);
    static bool makeOwnerOnlyFolder(const QString& folder, QString* error);

private:
    int openFolder(const QString& folder) const;
    // The removal itself, in the open folder, while the caller holds the folder's lock.
    int removePartialsIn(int folderFd) const;
    void download(const WhisperModelCatalog::Entry& entry, const QString& path,
                  std::chrono::steady_clock::time_point deadline, const std::stop_token& stop) const;

    Config m_config;
    QUrl m_baseUrl;
};
