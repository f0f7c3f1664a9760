#include "app/ApplicationsMenuOffer.h"

#include "app/WindowPlacement.h"
#include "platform/foundation/AutomatedRun.h"
#include "platform/foundation/DesktopEntry.h"
#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LIRRA_LOGGING_CATEGORY(lcMenuOffer, "ApplicationsMenu")

namespace {

constexpr const char* kAskedKey = "applicationsMenuOffer/askedLocations";
constexpr const char* kIconResource = ":/icons/com.taldrix.lirra-notes.svg";
constexpr const char* kIconFileName = "com.taldrix.lirra-notes.svg";

QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// What the menu reads is code a desktop runs (the entry's Exec line): the folders made for it
// and the files written into them are writable by this user alone, whatever the umask.
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

// Creates `path` and each missing folder above it with kFolderMode. Folders that exist already
// are the user's and stay as they are.
bool makeFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    QString at = clean;
    while (!QFileInfo(at).isDir()) {
        if (QFileInfo(at).exists() || QFileInfo(at).isSymLink() || at == QLatin1String("/"))
            return false;  // a file, or a dangling link, in the way
        missing.prepend(at);
        at = QFileInfo(at).path();
    }
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), kFolderMode) != 0 && errno != EEXIST)
            return false;
        // mkdir's mode passes through the umask; the folder is set to exactly kFolderMode,
        // through a descriptor that did not follow a link.
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fchmod(fd, kFolderMode) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

// Writes `bytes` as `path`, mode kFileMode, in one step: a new file beside it (created
// owner-only, never through a link) renamed over it. A link found at `path` is replaced, never
// written through.
bool writeFileReplacing(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                             + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fchmod(fd, kFileMode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

bool hasControlCharacters(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

ApplicationsMenuOffer::ApplicationsMenuOffer(Environment environment, QSettings& settings, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_settings(settings)
{
}

ApplicationsMenuOffer::~ApplicationsMenuOffer()
{
    // The window binds to this object: it goes first.
    delete m_window.data();
}

ApplicationsMenuOffer::Environment ApplicationsMenuOffer::systemEnvironment()
{
    Environment env;
    const QByteArray appImage = qgetenv("APPIMAGE");
    env.location = appImage.isEmpty() ? QCoreApplication::applicationFilePath() : QString::fromLocal8Bit(appImage);
#ifdef LIRRA_INSTALL_PREFIX
    env.installPrefixes << QStringLiteral(LIRRA_INSTALL_PREFIX);
#endif
    env.installPrefixes << QStringLiteral("/usr");
    env.applicationDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    env.userApplicationsDir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    env.userIconsDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/icons/hicolor/scalable/apps");
    env.automatedRun = isAutomatedRun();
    return env;
}

bool ApplicationsMenuOffer::shouldOffer() const
{
    if (m_env.automatedRun || m_env.location.isEmpty())
        return false;
    if (m_settings.value(QLatin1String(kAskedKey)).toStringList().contains(canonical(m_env.location)))
        return false;
    return !isInstalled();
}

bool ApplicationsMenuOffer::isInstalled() const
{
    const QString here = canonical(m_env.location);
    const QString folder = QFileInfo(here).absolutePath();
    for (const QString& prefix : m_env.installPrefixes) {
        if (canonical(prefix + QStringLiteral("/bin")) == folder)
            return true;
    }
    for (const QString& dir : m_env.applicationDirs) {
        if (entryNamesLocation(dir + u'/' + QLatin1String(kDesktopFileName)))
            return true;
    }
    return false;
}

bool ApplicationsMenuOffer::entryNamesLocation(const QString& entryPath) const
{
    QString program = execProgram(desktopentry::rawValue(desktopentry::readEntryFile(entryPath), QLatin1String("Exec")));
    if (program.isEmpty())
        return false;
    if (!program.contains(u'/')) {
        program = QStandardPaths::findExecutable(program);
        if (program.isEmpty())
            return false;
    }
    return canonical(program) == canonical(m_env.location);
}

bool ApplicationsMenuOffer::removeStaleEntry()
{
    const QString entryPath = m_env.userApplicationsDir + u'/' + QLatin1String(kDesktopFileName);
    const QFileInfo info(entryPath);
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString program = execProgram(desktopentry::rawValue(desktopentry::readEntryFile(entryPath), QLatin1String("Exec")));
    // Only an entry that names a copy by its full path, and a copy that is gone: it starts
    // nothing, and while it is there it hides the entry of the same name that a package installs.
    if (!program.startsWith(u'/') || QFileInfo::exists(program))
        return false;
    if (!QFile::remove(entryPath))
        return false;
    qCInfo(lcMenuOffer) << "Removed the menu entry of a copy that is gone";
    return true;
}

bool ApplicationsMenuOffer::entryStarts(const QString& text, const QString& location)
{
    QString tryExec;
    return !location.isEmpty() && execProgram(desktopentry::rawValue(text, QLatin1String("Exec"))) == location
        && desktopentry::unescapeString(desktopentry::rawValue(text, QLatin1String("TryExec")), tryExec) && tryExec == location;
}

void ApplicationsMenuOffer::presentIfNeeded(QQmlEngine& engine, std::function<void()> done)
{
    removeStaleEntry();
    if (!shouldOffer()) {
        done();
        return;
    }
    m_done = std::move(done);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lirra/App/ApplicationsMenuOfferWindow.qml")));
    QObject* object = component.createWithInitialProperties({{QStringLiteral("offer"), QVariant::fromValue(this)}});
    m_window = qobject_cast<QQuickWindow*>(object);
    if (!m_window) {
        qCWarning(lcMenuOffer) << "Cannot build the applications-menu offer:" << component.errorString();
        delete object;
        auto finish = std::move(m_done);
        finish();
        return;
    }
    QQmlEngine::setObjectOwnership(m_window, QQmlEngine::CppOwnership);
    // Closing the window without an answer counts as "Not Now" for this launch only.
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && m_done) {
            auto finish = std::move(m_done);
            m_done = nullptr;
            m_window->deleteLater();
            finish();
        }
    });
    WindowPlacement::centre(m_window);
    m_window->show();
    m_window->requestActivate();
}

bool ApplicationsMenuOffer::addToMenu()
{
    m_lastError.clear();
    const QString location = canonical(m_env.location);
    if (!makeFolders(m_env.userIconsDir) || !makeFolders(m_env.userApplicationsDir)) {
        m_lastError = tr("Could not create the folders for the menu entry.");
        return false;
    }
    const QString iconPath = m_env.userIconsDir + u'/' + QLatin1String(kIconFileName);
    QFile icon(QString::fromLatin1(kIconResource));
    if (!icon.open(QIODevice::ReadOnly) || !writeFileReplacing(iconPath, icon.readAll())) {
        m_lastError = tr("Could not write the app's icon.");
        return false;
    }
    const QString entry = desktopEntry(location, iconPath);
    if (entry.isEmpty()) {
        m_lastError = tr("This copy's folder name cannot be used in a menu entry.");
        return false;
    }
    const QString entryPath = m_env.userApplicationsDir + u'/' + QLatin1String(kDesktopFileName);
    if (!writeFileReplacing(entryPath, entry.toUtf8())) {
        m_lastError = tr("Could not write the menu entry.");
        return false;
    }
    // Remembered only once the entry on disk reads back as starting exactly this copy.
    if (!entryStarts(desktopentry::readEntryFile(entryPath), location)) {
        QFile::remove(entryPath);
        m_lastError = tr("The menu entry could not be written so that it starts this copy.");
        return false;
    }
    qCInfo(lcMenuOffer) << "Added to the applications menu";
    remember();
    emit answered();
    if (m_window)
        m_window->close();
    return true;
}

void ApplicationsMenuOffer::notNow()
{
    remember();
    emit answered();
    if (m_window)
        m_window->close();
}

void ApplicationsMenuOffer::remember()
{
    QStringList asked = m_settings.value(QLatin1String(kAskedKey)).toStringList();
    const QString location = canonical(m_env.location);
    if (!asked.contains(location)) {
        asked.append(location);
        m_settings.setValue(QLatin1String(kAskedKey), asked);
        m_settings.sync();
    }
}

QString ApplicationsMenuOffer::quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    if (needsQuotes)
        out.append(u'"');
    for (QChar c : argument) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out.append(u'\\');
        if (c == u'%')
            out.append(u'%');
        out.append(c);
    }
    if (needsQuotes)
        out.append(u'"');
    return out;
}

QString ApplicationsMenuOffer::escapeStringValue(const QString& value)
{
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out.append(QLatin1String("\\\\")); break;
        case '\n': out.append(QLatin1String("\\n")); break;
        case '\t': out.append(QLatin1String("\\t")); break;
        case '\r': out.append(QLatin1String("\\r")); break;
        default: out.append(c);
        }
    }
    if (out.startsWith(u' '))
        out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

QString ApplicationsMenuOffer::execProgram(const QString& rawExecValue)
{
    const std::optional<QStringList> read = desktopentry::execArguments(rawExecValue);
    if (!read)
        return {};
    const QStringList& args = *read;
    const auto named = [](const QString& arg, QLatin1String program) {
        return arg == program || arg.endsWith(u'/' + program);
    };
    // The wrapper this offer writes for a path with '%' (see desktopEntry): sh runs its $0.
    if (named(args.first(), QLatin1String("sh")))
        return args.size() == 4 && args.at(1) == QLatin1String("-c") && args.at(2) == QLatin1String(kShellWrapper)
            ? args.at(3)
            : QString();
    // "env [NAME=value ...] program", as env reads it: every argument with '=' before the
    // program is a setting, whatever else it holds; an option makes the entry unreadable here.
    if (named(args.first(), QLatin1String("env"))) {
        qsizetype first = 1;
        while (first < args.size() && args.at(first).contains(u'='))
            ++first;
        if (first >= args.size() || args.at(first).startsWith(u'-'))
            return {};
        return args.at(first);
    }
    return args.first();
}

QString ApplicationsMenuOffer::desktopEntry(const QString& location, const QString& iconPath)
{
    if (hasControlCharacters(location) || hasControlCharacters(iconPath))
        return {};
    QString entry;
    entry += QLatin1String("[Desktop Entry]\n");
    entry += QLatin1String("Type=Application\n");
    entry += QLatin1String("Version=1.4\n");
    entry += QLatin1String("Name=Lirra Notes\n");
    entry += QLatin1String("GenericName=Meeting Notes\n");
    entry += QLatin1String("Comment=Record, transcribe and summarise meetings on this computer\n");
    // GLib looks the program up before it undoes "%%", so a path with '%' would never start
    // from a GNOME menu; as an argument, which every reader expands, it does. The shell starts
    // its $0 as it is (env would read a path holding '=' as a variable setting).
    const QString exec = location.contains(u'%')
        ? QStringLiteral("/bin/sh -c ") + quoteExecArgument(QLatin1String(kShellWrapper)) + u' ' + quoteExecArgument(location)
        : quoteExecArgument(location);
    entry += QLatin1String("Exec=") + escapeStringValue(exec) + u'\n';
    entry += QLatin1String("TryExec=") + escapeStringValue(location) + u'\n';
    entry += QLatin1String("Icon=") + escapeStringValue(iconPath) + u'\n';
    entry += QLatin1String("Terminal=false\n");
    entry += QLatin1String("Categories=Office;\n");
    entry += QLatin1String("Keywords=meeting;notes;transcription;recording;minutes;\n");
    entry += QLatin1String("StartupNotify=true\n");
    entry += QLatin1String("StartupWMClass=Lirra Notes\n");
    return entry;
}
