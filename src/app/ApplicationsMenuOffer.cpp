#include "app/ApplicationsMenuOffer.h"

#include "app/WindowPlacement.h"
#include "platform/foundation/AutomatedRun.h"
#include "platform/foundation/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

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

// QSaveFile writes through a link to its target: a link found where a file of ours goes is
// removed first (the link, never its target).
void removeLinkAt(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
}

bool hasControlCharacters(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Undoes the "string" type's escapes (\s \n \t \r \\); false on a stray backslash.
bool unescapeStringValue(const QString& value, QString& out)
{
    out.clear();
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        if (++i >= value.size())
            return false;
        switch (value.at(i).unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        default: return false;
        }
    }
    return true;
}

// The raw value of `key` in the [Desktop Entry] group of `text`; null when absent.
QString rawValueIn(const QString& text, QLatin1String key)
{
    bool inEntryGroup = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inEntryGroup && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString entryText(const QString& entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256 * 1024));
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
    QString program = execProgram(rawValueIn(entryText(entryPath), QLatin1String("Exec")));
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
    const QString program = execProgram(rawValueIn(entryText(entryPath), QLatin1String("Exec")));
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
    return !location.isEmpty() && execProgram(rawValueIn(text, QLatin1String("Exec"))) == location
        && unescapeStringValue(rawValueIn(text, QLatin1String("TryExec")), tryExec) && tryExec == location;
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
    if (!QDir().mkpath(m_env.userIconsDir) || !QDir().mkpath(m_env.userApplicationsDir)) {
        m_lastError = tr("Could not create the folders for the menu entry.");
        return false;
    }
    const QString iconPath = m_env.userIconsDir + u'/' + QLatin1String(kIconFileName);
    QFile icon(QString::fromLatin1(kIconResource));
    removeLinkAt(iconPath);
    QSaveFile iconOut(iconPath);
    if (!icon.open(QIODevice::ReadOnly) || !iconOut.open(QIODevice::WriteOnly)
        || iconOut.write(icon.readAll()) < 0 || !iconOut.commit()) {
        m_lastError = tr("Could not write the app's icon.");
        return false;
    }
    const QString entry = desktopEntry(location, iconPath);
    if (entry.isEmpty()) {
        m_lastError = tr("This copy's folder name cannot be used in a menu entry.");
        return false;
    }
    const QString entryPath = m_env.userApplicationsDir + u'/' + QLatin1String(kDesktopFileName);
    removeLinkAt(entryPath);
    QSaveFile out(entryPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(entry.toUtf8()) < 0 || !out.commit()) {
        m_lastError = tr("Could not write the menu entry.");
        return false;
    }
    // Remembered only once the entry on disk reads back as starting exactly this copy.
    if (!entryStarts(entryText(entryPath), location)) {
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
    QString value;
    if (!unescapeStringValue(rawExecValue, value))
        return {};
    // Split into arguments by the Exec quoting rules.
    QStringList args;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'"') {
            inArgument = true;
            for (++i; i < value.size() && value.at(i) != u'"'; ++i) {
                if (value.at(i) == u'\\' && ++i >= value.size())
                    return {};
                current.append(value.at(i));
            }
            if (i >= value.size())
                return {};
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                args.append(current);
            current.clear();
            inArgument = false;
        } else {
            inArgument = true;
            current.append(c);
        }
    }
    if (inArgument)
        args.append(current);
    for (QString& arg : args)
        arg.replace(QLatin1String("%%"), QLatin1String("%"));
    if (args.isEmpty())
        return {};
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
