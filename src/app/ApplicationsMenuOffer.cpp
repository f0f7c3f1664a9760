#include "app/ApplicationsMenuOffer.h"

#include "app/WindowPlacement.h"
#include "platform/foundation/AutomatedRun.h"
#include "platform/foundation/DesktopEntry.h"
#include "platform/foundation/FolderAccess.h"
#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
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

// The folders the entry and the icon go into must be this user's (root's do not count: the
// user could not have made them) and changeable by nobody else, and so must the folders above.
folderaccess::Owner menuOwner()
{
    return {::geteuid(), false};
}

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

// A folder the offer writes into (or removes its entry from), open for *at() calls.
class TargetFolder {
public:
    TargetFolder() = default;
    ~TargetFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // Opens `target`, going down from the data folder `dataHome` (or from its parent, when it is
    // not inside it). The data folder and the folders above it are the user's own setting and
    // may be links; they are made when missing and must pass as the parents of what is written.
    // Below it each level is opened by descriptor without following a link, made when missing
    // (and `create`), and judged on what was opened: a folder swapped for a link after a look is
    // never followed. False with `refusal` set when the rule refuses a folder, without it when
    // a folder could not be made or opened.
    bool open(const QString& dataHome, const QString& target, bool create)
    {
        const QString clean = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
        QString base = dataHome.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(dataHome).absoluteFilePath());
        QString below = base.isEmpty() ? QString() : QDir(base).relativeFilePath(clean);
        if (below.isEmpty() || below == QLatin1String(".") || below == QLatin1String("..")
            || below.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(below)) {
            base = QFileInfo(clean).path();
            below = QFileInfo(clean).fileName();
        }
        if (create && !makeFolders(base))
            return false;
        if (m_refusal = folderaccess::check(base, 0, menuOwner()); !m_refusal.ok())
            return false;
        m_fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QString at = base;
        for (const QString& part : below.split(u'/', Qt::SkipEmptyParts)) {
            if (m_fd < 0)
                return false;
            at += u'/' + part;
            const QByteArray name = QFile::encodeName(part);
            int next = ::openat(m_fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            bool made = false;
            if (next < 0 && errno == ENOENT && create) {
                made = ::mkdirat(m_fd, name.constData(), kFolderMode) == 0;
                next = ::openat(m_fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            struct stat st {};
            if (next < 0) {
                // A link, a file, or a folder of another user's that this one cannot open.
                if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                    m_refusal = {at, folderaccess::judge(st, true, menuOwner())};
                return false;
            }
            ::close(m_fd);
            m_fd = next;
            // mkdir's mode passes through the umask: a folder made here is set to exactly
            // kFolderMode.
            if ((made && ::fchmod(m_fd, kFolderMode) != 0) || ::fstat(m_fd, &st) != 0)
                return false;
            if (m_refusal = {at, folderaccess::judge(st, true, menuOwner())}; !m_refusal.ok())
                return false;
        }
        m_refusal = {};
        return m_fd >= 0;
    }

    int fd() const { return m_fd; }
    const folderaccess::Finding& refusal() const { return m_refusal; }

private:
    int m_fd = -1;
    folderaccess::Finding m_refusal;
};

// Writes `bytes` as `fileName` in the open folder `folderFd`, mode kFileMode, in one step: a new
// file beside it (created owner-only, never through a link) renamed over it. A link found under
// that name is replaced, never written through.
bool writeFileReplacing(int folderFd, const QString& fileName, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(fileName);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = '.' + name + '.';
        for (int i = 0; i < 6; ++i)
            temporary += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
        fd = ::openat(folderFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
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
    ok = ok && ::renameat(folderFd, temporary.constData(), folderFd, name.constData()) == 0;
    if (!ok)
        ::unlinkat(folderFd, temporary.constData(), 0);
    return ok;
}

// Why a folder was refused, in plain words that name it.
QString refusalText(const folderaccess::Finding& refusal)
{
    using folderaccess::Fault;
    const QString& folder = refusal.folder;
    switch (refusal.fault) {
    case Fault::Link:
        return ApplicationsMenuOffer::tr("“%1” is a link to another place, not a folder of your own, so Lirra Notes "
                                         "did not add itself to the menu there. Put a folder of your own in its "
                                         "place and try again.").arg(folder);
    case Fault::OtherOwner:
        return ApplicationsMenuOffer::tr("The folder “%1” belongs to another user, so Lirra Notes did not add "
                                         "itself to the menu there. What the menu starts must be in folders that "
                                         "are yours.").arg(folder);
    case Fault::OthersCanWrite:
        return ApplicationsMenuOffer::tr("Other users can change the folder “%1”, so Lirra Notes did not add "
                                         "itself to the menu there. Make it writable by you alone and try again.")
            .arg(folder);
    case Fault::NotAFolder:
        return ApplicationsMenuOffer::tr("“%1” is not a folder, so Lirra Notes could not add itself to the menu.")
            .arg(folder);
    case Fault::Missing:
        return ApplicationsMenuOffer::tr("The folder “%1” cannot be read, so Lirra Notes could not add itself to "
                                         "the menu.").arg(folder);
    case Fault::None:
        break;
    }
    return {};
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
    // The window binds to this object: it goes first, and its hiding as it goes (the app quits
    // while it asks) answers nothing and starts nothing.
    m_done = nullptr;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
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
    env.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    env.userIconsDir = env.dataHome + QStringLiteral("/icons/hicolor/scalable/apps");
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
    // Only from a folder that is the user's alone, as the offer writes it: nothing is removed
    // from a linked or another user's folder.
    TargetFolder folder;
    if (!folder.open(m_env.dataHome, m_env.userApplicationsDir, false))
        return false;
    const QByteArray name(kDesktopFileName);
    struct stat st {};
    if (::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    const QString program = execProgram(
        desktopentry::rawValue(desktopentry::readEntryFileAt(folder.fd(), QLatin1String(kDesktopFileName)), QLatin1String("Exec")));
    // Only an entry that names a copy by its full path, and a copy that is gone: it starts
    // nothing, and while it is there it hides the entry of the same name that a package installs.
    if (!program.startsWith(u'/') || QFileInfo::exists(program))
        return false;
    if (::unlinkat(folder.fd(), name.constData(), 0) != 0)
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
    // Each folder is refused when it is a link or another user's, or when others can change it
    // or a folder above it (unless that one is sticky): they could change what the menu runs.
    const auto refuse = [this](const TargetFolder& folder) {
        if (folder.refusal().ok()) {
            m_lastError = tr("Could not create the folders for the menu entry.");
        } else {
            m_lastError = refusalText(folder.refusal());
            qCWarning(lcMenuOffer).noquote() << "Not adding the menu entry:" << m_lastError;
        }
        return false;
    };
    TargetFolder icons;
    if (!icons.open(m_env.dataHome, m_env.userIconsDir, true))
        return refuse(icons);
    TargetFolder applications;
    if (!applications.open(m_env.dataHome, m_env.userApplicationsDir, true))
        return refuse(applications);
    const QString iconPath = m_env.userIconsDir + u'/' + QLatin1String(kIconFileName);
    QFile icon(QString::fromLatin1(kIconResource));
    if (!icon.open(QIODevice::ReadOnly) || !writeFileReplacing(icons.fd(), QLatin1String(kIconFileName), icon.readAll())) {
        m_lastError = tr("Could not write the app's icon.");
        return false;
    }
    const QString entry = desktopEntry(location, iconPath);
    if (entry.isEmpty()) {
        m_lastError = tr("This copy's folder name cannot be used in a menu entry.");
        return false;
    }
    const QString entryName = QLatin1String(kDesktopFileName);
    if (!writeFileReplacing(applications.fd(), entryName, entry.toUtf8())) {
        m_lastError = tr("Could not write the menu entry.");
        return false;
    }
    // Remembered only once the entry on disk reads back as starting exactly this copy.
    if (!entryStarts(desktopentry::readEntryFileAt(applications.fd(), entryName), location)) {
        ::unlinkat(applications.fd(), QFile::encodeName(entryName).constData(), 0);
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
