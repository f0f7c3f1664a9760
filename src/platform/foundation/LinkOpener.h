#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Opens web and mail addresses in the program the desktop has for them, and says when one could
// not be opened, so that the app can show the address for the user to copy. Every address the
// app opens goes through the app's one opener (shared()).
//
// On Linux the desktop's opener is xdg-open: it is run as its own process without a shell, and
// an exit status other than 0 means it found no program for the address (a missing tool, no
// browser, no mail program). Without xdg-open, a web address is handed to a browser found by
// browserCommand, the same way; a mail address cannot be opened then. Qt's own opener is never
// asked: it writes to the terminal when it finds nothing. An opener still running means a
// program took the address (a browser that runs in the foreground keeps it running); it is not
// waited for. Main thread.
class LinkOpener : public QObject {
    Q_OBJECT

public:
    // Hands `url` to the desktop and calls `done` with false when it could not be opened, at
    // once or later; with true, or never, when it was.
    using Launcher = std::function<void(const QUrl& url, std::function<void(bool opened)> done)>;

    explicit LinkOpener(Launcher launcher = systemLauncher(), QObject* parent = nullptr);

    // The app's one opener (created on first use, on the main thread, kept until the app ends).
    static LinkOpener& shared();

    // The desktop's own: xdg-open found on PATH, else browserCommand.
    static Launcher systemLauncher();
    // The browser for a web address where the desktop has no opener: the program (found on PATH)
    // and its arguments. The first of $DEFAULT_BROWSER, the commands of $BROWSER (apart by ":",
    // "%s" standing for the address, else the address is the last argument), x-www-browser,
    // firefox, firefox-esr, chromium and google-chrome that exists. None for another kind of
    // address or when none exists.
    static std::optional<QStringList> browserCommand(const QUrl& url);
    // What the user is given to copy for `url`: the mail address of a mailto address, the whole
    // address otherwise.
    static QString copyableText(const QUrl& url);

    // Opens `url`; openFailed follows, on a later turn of the event loop, when it could not be.
    void open(const QUrl& url);
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

signals:
    void openFailed(const QUrl& url);

private:
    Launcher m_launcher;
};
