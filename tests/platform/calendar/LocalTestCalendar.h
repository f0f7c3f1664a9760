#pragma once

// GLib and the calendar headers come before Qt's (GIO uses `signals` as a name).
#include <libecal/libecal.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>
#include <QString>

// A local calendar of this test process's own in the desktop's calendar service (on the private
// session bus of scripts/test-env.sh), removed again when it goes. The service may already run,
// so the calendar is committed through its registry rather than written as a file. Every event
// this process adds has a UID starting with tag(), so that tests tell their events apart from
// those of other test processes sharing the service.
class LocalTestCalendar {
public:
    // `name` goes into the calendar's and the events' UIDs. With `calendarFile` (a whole
    // VCALENDAR), the calendar starts out as that file, written where the service keeps a local
    // calendar before the service opens it; it is not opened here (a file made to keep the
    // service busy would hold the test), so events cannot be added to it.
    LocalTestCalendar(const QString& name, const char* displayName, const QByteArray& calendarFile = {})
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            m_problem = QStringLiteral("no session bus (run under scripts/test-env.sh)");
            return;
        }
        GError* error = nullptr;
        m_registry = e_source_registry_new_sync(nullptr, &error);
        if (!m_registry) {
            m_problem = QStringLiteral("calendar registry unavailable: %1").arg(message(error, "?"));
            g_clear_error(&error);
            return;
        }
        const qint64 pid = QCoreApplication::applicationPid();
        m_tag = QStringLiteral("lirra-%1-%2-").arg(name).arg(pid);
        const QByteArray uid = (m_tag + QString::number(QDateTime::currentMSecsSinceEpoch())).toUtf8();
        m_uid = QString::fromUtf8(uid);
        if (!calendarFile.isEmpty()) {
            const QString folder = QStringLiteral("%1/evolution/calendar/%2").arg(QString::fromUtf8(g_get_user_data_dir()), m_uid);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/calendar.ics"));
            if (!file.open(QIODevice::WriteOnly) || file.write(calendarFile) != calendarFile.size()) {
                m_problem = QStringLiteral("cannot write the calendar file %1").arg(file.fileName());
                return;
            }
        }
        ESource* source = e_source_new_with_uid(uid.constData(), nullptr, &error);
        e_source_set_display_name(source, displayName);
        e_source_set_parent(source, "local-stub");
        auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        e_source_backend_set_backend_name(backend, "local");
        const bool committed = e_source_registry_commit_source_sync(m_registry, source, nullptr, &error);
        g_object_unref(source);
        if (!committed) {
            m_problem = QStringLiteral("cannot create a local calendar: %1").arg(message(error, "?"));
            g_clear_error(&error);
            return;
        }
        // Wait for the registry's own copy of the new source (generously: a loaded machine's
        // service is slow to announce it, and a test that gave up here would only be skipped).
        QElapsedTimer clock;
        clock.start();
        while (!(m_source = e_source_registry_ref_source(m_registry, uid.constData())) && clock.elapsed() < 60000) {
            if (!g_main_context_iteration(nullptr, FALSE))
                QThread::msleep(5);
        }
        if (!m_source) {
            m_problem = QStringLiteral("the new calendar source never appeared");
            return;
        }
        if (!calendarFile.isEmpty())
            return;
        m_client = E_CAL_CLIENT(
            e_cal_client_connect_sync(m_source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), nullptr, &error));
        if (!m_client) {
            m_problem = QStringLiteral("cannot open the local calendar: %1").arg(message(error, "?"));
            g_clear_error(&error);
        }
    }

    ~LocalTestCalendar()
    {
        if (m_client)
            g_object_unref(m_client);
        if (m_source) {
            e_source_remove_sync(m_source, nullptr, nullptr);
            g_object_unref(m_source);
        }
        if (m_registry)
            g_object_unref(m_registry);
    }

    LocalTestCalendar(const LocalTestCalendar&) = delete;
    LocalTestCalendar& operator=(const LocalTestCalendar&) = delete;

    // Why the calendar cannot be used; empty when it can.
    const QString& problem() const { return m_problem; }
    // The calendar's own identifier (its source's UID).
    const QString& identifier() const { return m_uid; }
    // What every UID of this process's events starts with.
    const QString& tag() const { return m_tag; }
    QString uid(const QString& event) const { return m_tag + event; }

    // Adds the event tag() + `event` from `start` to `end`, with further iCalendar `properties`
    // (each line ending in CRLF). Returns why it could not, or an empty text.
    QString addEvent(const QString& event, const QDateTime& start, const QDateTime& end, const QByteArray& properties)
    {
        return add(event, "DTSTART:" + utcStamp(start) + "\r\nDTEND:" + utcStamp(end) + "\r\n", properties);
    }

    // Adds an event whose UID is `uid` exactly (not made from tag()), e.g. one another
    // calendar's event has too.
    QString addEventWithIdentifier(const QString& uid, const QDateTime& start, const QDateTime& end, const QByteArray& properties)
    {
        return addWithIdentifier(uid, "DTSTART:" + utcStamp(start) + "\r\nDTEND:" + utcStamp(end) + "\r\n", properties);
    }

    // Adds an all-day event tag() + `event` on `days` calendar days from `first` (date values,
    // which belong to no time zone).
    QString addAllDayEvent(const QString& event, const QDate& first, int days, const QByteArray& properties)
    {
        return add(event, "DTSTART;VALUE=DATE:" + dateStamp(first) + "\r\nDTEND;VALUE=DATE:" + dateStamp(first.addDays(days)) + "\r\n",
                   properties);
    }

    // Adds the event tag() + `event` with its DTSTART and DTEND lines as given (`times`, each
    // line ending in CRLF), e.g. with a TZID (see addZone).
    QString addEventAt(const QString& event, const QByteArray& times, const QByteArray& properties)
    {
        return add(event, times, properties);
    }

    // Adds the zone of a location (e.g. "America/New_York") to the calendar, so that its events
    // may name it in a TZID. Returns why it could not, or an empty text.
    QString addZone(const char* location)
    {
        if (!m_problem.isEmpty())
            return m_problem;
        ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(location);
        GError* error = nullptr;
        QString why;
        if (!zone || !e_cal_client_add_timezone_sync(m_client, zone, nullptr, &error))
            why = QStringLiteral("cannot add the zone %1: %2").arg(QString::fromLatin1(location), message(error, "unknown zone"));
        g_clear_error(&error);
        return why;
    }

    // Adds a time zone of the calendar's own, defined by `vtimezone` (a VTIMEZONE component).
    // Returns why it could not, or an empty text.
    QString addZoneDefinition(const QByteArray& vtimezone)
    {
        if (!m_problem.isEmpty())
            return m_problem;
        ICalComponent* component = i_cal_component_new_from_string(vtimezone.constData());
        ICalTimezone* zone = i_cal_timezone_new();
        GError* error = nullptr;
        QString why;
        if (!component || !i_cal_timezone_set_component(zone, component)
            || !e_cal_client_add_timezone_sync(m_client, zone, nullptr, &error))
            why = QStringLiteral("cannot add the zone: %1").arg(message(error, "unparsable zone"));
        g_clear_error(&error);
        g_object_unref(zone);
        if (component)
            g_object_unref(component);
        return why;
    }

    // addEvent for a suite's own events: a failure becomes problem(), and once there is a
    // problem nothing more is added.
    void seed(const QString& event, const QDateTime& start, const QDateTime& end, const QByteArray& properties)
    {
        if (m_problem.isEmpty())
            m_problem = addEvent(event, start, end, properties);
    }

    // Replaces the occurrence of the recurring event tag() + `event` that began at `occurrence`
    // with one from `start` to `end` and further `properties` (a detached occurrence, carrying
    // the original start as its RECURRENCE-ID). Returns why it could not, or an empty text.
    QString moveOccurrence(const QString& event, const QDateTime& occurrence, const QDateTime& start, const QDateTime& end,
                           const QByteArray& properties)
    {
        if (!m_problem.isEmpty())
            return m_problem;
        const QByteArray vevent = "BEGIN:VEVENT\r\nUID:" + uid(event).toUtf8() + "\r\nDTSTAMP:20260101T000000Z\r\nRECURRENCE-ID:"
            + utcStamp(occurrence) + "\r\nDTSTART:" + utcStamp(start) + "\r\nDTEND:" + utcStamp(end) + "\r\n" + properties
            + "END:VEVENT\r\n";
        ICalComponent* component = i_cal_component_new_from_string(vevent.constData());
        GError* error = nullptr;
        QString why;
        if (!component
            || !e_cal_client_modify_object_sync(m_client, component, E_CAL_OBJ_MOD_THIS, E_CAL_OPERATION_FLAG_NONE, nullptr, &error))
            why = QStringLiteral("cannot move an occurrence: %1").arg(message(error, "unparsable event"));
        g_clear_error(&error);
        if (component)
            g_object_unref(component);
        return why;
    }

    // Removes the event tag() + `event` with all its occurrences.
    void removeEvent(const QString& event) { removeEventWithIdentifier(uid(event)); }
    void removeEventWithIdentifier(const QString& uid)
    {
        if (m_client)
            e_cal_client_remove_object_sync(m_client, uid.toUtf8().constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                            E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
    }

private:
    QString add(const QString& event, const QByteArray& times, const QByteArray& properties)
    {
        return addWithIdentifier(uid(event), times, properties);
    }
    QString addWithIdentifier(const QString& uid, const QByteArray& times, const QByteArray& properties)
    {
        if (!m_problem.isEmpty())
            return m_problem;
        if (!m_client)
            return QStringLiteral("the calendar is not open");
        const QByteArray vevent = "BEGIN:VEVENT\r\nUID:" + uid.toUtf8() + "\r\nDTSTAMP:20260101T000000Z\r\n" + times
            + properties + "END:VEVENT\r\n";
        ICalComponent* component = i_cal_component_new_from_string(vevent.constData());
        GError* error = nullptr;
        gchar* createdUid = nullptr;
        QString why;
        if (!component || !e_cal_client_create_object_sync(m_client, component, E_CAL_OPERATION_FLAG_NONE, &createdUid, nullptr, &error))
            why = QStringLiteral("cannot seed the calendar: %1").arg(message(error, "unparsable event"));
        g_clear_error(&error);
        g_free(createdUid);
        if (component)
            g_object_unref(component);
        return why;
    }
    static QByteArray dateStamp(const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")).toLatin1(); }
    static QByteArray utcStamp(const QDateTime& t)
    {
        return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    }
    static QString message(const GError* error, const char* otherwise)
    {
        return QString::fromUtf8(error ? error->message : otherwise);
    }

    QString m_problem;
    QString m_tag;
    QString m_uid;
    ESourceRegistry* m_registry = nullptr;
    ESource* m_source = nullptr;
    ECalClient* m_client = nullptr;
};
