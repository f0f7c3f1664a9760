#pragma once

#include "platform/updates/UpdateUserDriver.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickWindow;

// The updater's windows: one "Software Update" window whose page follows what the updater
// tells (checking, up to date, error, update found, updated elsewhere, downloading, waiting for
// the meeting, installing). The QML only lays out; the texts and answers are here. Main thread.
class UpdateDialogs : public QObject, public UpdateUserDriver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application")
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)
    Q_PROPERTY(bool notifyOnly READ notifyOnly NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)

public:
    explicit UpdateDialogs(QQmlEngine& engine, QObject* parent = nullptr);
    ~UpdateDialogs() override;

    QString page() const { return m_page; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString releaseNotes() const { return m_notes; }
    bool notifyOnly() const { return m_notifyOnly; }
    // 0..1, or -1 while the size is unknown.
    double progress() const { return m_progress; }
    QString progressText() const { return m_progressText; }
    QQuickWindow* window() const;

    // The window's buttons.
    Q_INVOKABLE void install();
    Q_INVOKABLE void remindLater();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void close();

    // The one line that tells why this copy does not install the update itself (empty for
    // None); the window's button then opens the release page.
    static QString notifyLine(updates::NotifyReason reason);
    // "1.5 MB": decimal units, as file managers show sizes.
    static QString byteText(qint64 bytes);

    void showChecking(std::function<void()> cancel) override;
    void showUpToDate(const QString& appName, const QString& version) override;
    void showError(const QString& message) override;
    void showUpdateFound(const updates::AppcastItem& item, const QString& currentVersion, updates::NotifyReason notify,
                         std::function<void(Choice)> answer) override;
    void showUpdatedElsewhere(updates::NotifyReason reason, std::function<void(Choice)> answer) override;
    void showDownloadProgress(qint64 received, qint64 total, std::function<void()> cancel) override;
    void showInstallDeferred() override;
    void showInstalling() override;
    void dismiss() override;

signals:
    void changed();

private:
    void show(const QString& page, const QString& title, const QString& message);
    void answer(Choice choice);

    QQmlEngine& m_engine;
    QPointer<QQuickWindow> m_window;
    QString m_page;
    QString m_title;
    QString m_message;
    QString m_notes;
    bool m_notifyOnly = false;
    double m_progress = -1;
    QString m_progressText;
    std::function<void()> m_cancel;
    std::function<void(Choice)> m_answer;
};
