#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class LinkOpener;
class QQmlEngine;
class QQuickWindow;
class QWindow;

// Said when an address could not be opened (no browser, no mail program): a small window that
// shows the address as plain, selectable text with "Copy" (to the clipboard) and "Close".
// Return copies, Escape closes; the window the user was in gets the keyboard back. It follows
// the opener it is given (the app's one). Main thread.
class LinkMessage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)

public:
    LinkMessage(QQmlEngine& engine, LinkOpener& opener, QObject* parent = nullptr);
    ~LinkMessage() override;

    // The texts for an address that could not be opened: a web page or a mail address.
    static QString titleFor(const QUrl& url);
    static QString messageFor(const QUrl& url);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString address() const { return m_address; }
    bool copied() const { return m_copied; }
    QQuickWindow* window() const;

    // Shows the window for `url` (or shows it anew for a second address).
    void show(const QUrl& url);
    // "Copy": the address to the clipboard.
    Q_INVOKABLE void copy();
    // "Close", Escape or the title bar.
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    QQmlEngine& m_engine;
    QPointer<QQuickWindow> m_window;
    // The window the user was in, which gets the keyboard back.
    QPointer<QWindow> m_returnTo;
    QString m_title;
    QString m_message;
    QString m_address;
    bool m_copied = false;
};
