#include "SqliteDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The database and its journals hold the user's meetings: they are never reached through a link
// (which could put them, or writes meant for them, outside the private folder), and the file is
// owner-only (SQLite gives its journals the database file's mode).
void prepareFile(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString name = path + QLatin1String(suffix);
        if (isLink(name))
            throw SqliteError(QStringLiteral("The database file “%1” is a symbolic link; it is not opened, so that nothing is "
                                             "written outside the app's folder. Move the link away and start again.")
                                  .arg(name));
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;  // SQLite's own open reports the reason
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    if (!regular)
        throw SqliteError(QStringLiteral("The database file “%1” is not a regular file.").arg(path));
}

}  // namespace

SqliteDatabase::SqliteDatabase(const QString& path)
{
    QString target = path;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (!path.isEmpty() && path != QLatin1String(":memory:") && !path.startsWith(QLatin1String("file:"))) {
        // Links above the file (a home folder on another disk) are the user's own choice and stay
        // allowed: the folder is resolved first, so that only the file itself is checked for one.
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty())
            target = folder + u'/' + info.fileName();
        prepareFile(target);
        flags |= SQLITE_OPEN_NOFOLLOW;
    }
    const QByteArray utf8 = target.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(message);
    }
    sqlite3_extended_result_codes(m_db, 0);
}

SqliteDatabase::~SqliteDatabase()
{
    m_cache.clear();  // statements first
    sqlite3_close_v2(m_db);
}

void SqliteDatabase::execute(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
        sqlite3_free(err);
        throw SqliteError(message);
    }
}

SqliteDatabase::Use SqliteDatabase::statement(const char* sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, std::make_unique<SqliteStatement>(m_db, sql)).first;
    return Use(*it->second);
}

qint64 SqliteDatabase::changes() const { return sqlite3_changes64(m_db); }
