#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QQuickWindow;
class QWindow;
class QSettings;

// The offer made at launch by a copy of the app that is not installed: put an entry for this
// copy into the user's applications menu (a desktop entry in $XDG_DATA_HOME/applications with
// an absolute Exec of this copy and its icon). Asked once per location; never while the
// run is an automated one (isAutomatedRun()). Main thread.
class ApplicationsMenuOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made at launch")
    Q_PROPERTY(QString location READ location CONSTANT)

public:
    // `location` is the file a desktop entry should start: the AppImage when running from one,
    // else the executable itself. `installPrefixes` are where an installed copy lives
    // (<prefix>/bin); `applicationDirs` the folders whose desktop entries count as installed
    // ones; `userApplicationsDir` and `userIconsDir` where the offer writes, inside the user's
    // data folder `dataHome` ($XDG_DATA_HOME).
    struct Environment {
        QString location;
        QStringList installPrefixes;
        QStringList applicationDirs;
        QString dataHome;
        QString userApplicationsDir;
        QString userIconsDir;
        bool automatedRun = false;
    };

    ApplicationsMenuOffer(Environment environment, QSettings& settings, QObject* parent = nullptr);
    ~ApplicationsMenuOffer() override;

    // This process's environment: XDG folders, the compiled-in prefix and /usr, $APPIMAGE.
    static Environment systemEnvironment();

    QString location() const { return m_env.location; }

    // Whether to ask: not an automated run, not installed, not asked before for this location.
    bool shouldOffer() const;
    // Whether the location is an installed one: inside <prefix>/bin of an install prefix, or
    // named by the Exec of a desktop entry in one of the applications folders.
    bool isInstalled() const;

    // Removes the entry that "Add to Menu" writes (in the user's applications folder) when it
    // names, by full path, a copy that is gone: such an entry starts nothing and hides the
    // entry of the same name that the installed package provides. Never from a folder that
    // addToMenu would refuse. True when it removed one.
    bool removeStaleEntry();

    // Removes a stale entry (removeStaleEntry), then shows the offer window (built from
    // `engine`) and calls `done` once it is answered or closed; calls `done` at once when there
    // is nothing to ask.
    void presentIfNeeded(QQmlEngine& engine, std::function<void()> done);

    // The window's two answers; both remember that this location was asked, "Add to Menu"
    // only once the entry is written and reads back as starting this copy. The entry and the
    // icon are written mode 0644 and missing folders made 0755, whatever the umask. Nothing is
    // written into a folder that is a link, is another user's or others can write, or whose
    // folders above others can write without the sticky bit (folderaccess::check): lastError()
    // then says which folder and why. The folders inside the data folder are opened one by
    // one without following a link, and the files written through those descriptors.
    Q_INVOKABLE bool addToMenu();
    Q_INVOKABLE void notNow();
    Q_INVOKABLE QString lastError() const { return m_lastError; }

    // The desktop entry for `location` with icon file `iconPath`; empty when the path cannot be
    // written into an entry (control characters).
    static QString desktopEntry(const QString& location, const QString& iconPath);
    // One argument of an Exec line, quoted where the desktop-entry rules require it, '%' doubled.
    static QString quoteExecArgument(const QString& argument);
    // A value of the "string" type: backslash and control characters escaped.
    static QString escapeStringValue(const QString& value);
    // The program an Exec value as written in a file starts, as a launcher runs it (string
    // escapes, quoting and %% undone; through env or the shell wrapper desktopEntry writes);
    // empty when the value cannot be read.
    static QString execProgram(const QString& rawExecValue);
    // Whether the entry text starts exactly `location` (Exec and TryExec).
    static bool entryStarts(const QString& entryText, const QString& location);

    static constexpr const char* kDesktopFileName = "com.taldrix.lirra-notes.desktop";
    // The script of the Exec line written for a path holding '%': it starts its $0.
    static constexpr const char* kShellWrapper = "exec \"$0\"";

signals:
    void answered();

private:
    void remember();
    bool entryNamesLocation(const QString& entryPath) const;

    Environment m_env;
    QSettings& m_settings;
    QString m_lastError;
    // QWindow, not QQuickWindow: the window is still reached while its QQuickWindow part is
    // already destroyed (it hides as it goes).
    QPointer<QWindow> m_window;
    std::function<void()> m_done;
};
