#include "llm/SettleTask.h"
#include "HiddenLibraries.h"
#include "TestSupport.h"
#include "platform/lazyload/LazyLibraryGroups.h"

#include "lifecycle/CalendarService.h"
#include "platform/calendar/EdsCalendarStore.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The request for access fails fast and the service's published state stays as it was; a
// refresh reads no events and publishes nothing (the calendars could not be listed, which is not
// a day without events).
void expectUnreachable(CalendarService& service)
{
    QSignalSpy permission(&service, &CalendarService::hasPermissionChanged);
    QElapsedTimer clock;
    clock.start();
    const auto granted = settle(service.requestAccess());
    ASSERT_TRUE(granted.value.has_value());
    EXPECT_FALSE(*granted.value);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
    EXPECT_FALSE(service.hasPermission());
    EXPECT_TRUE(permission.isEmpty());

    QSignalSpy published(&service, &CalendarService::upcomingMeetingsChanged);
    ASSERT_TRUE(finish(service.fetchUpcomingMeetings(), 5000));
    EXPECT_TRUE(published.isEmpty());
    EXPECT_TRUE(service.upcomingMeetings().empty());
    EXPECT_TRUE(service.silentCalendars().empty());
}

// Runs with DBUS_SESSION_BUS_ADDRESS pointing at nothing.
TEST(EdsWithoutSessionBus, AccessRequestFailsQuicklyAndChangesNothing)
{
    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org")));
    expectUnreachable(service);
}

// Without the calendar service's libraries (not installed) calendars fail as without a bus, and
// the reason names the packages. Nothing calls into the libraries.
TEST(EdsWithoutItsLibraries, CalendarsAreUnavailableAndSayWhatToInstall)
{
    HiddenLibraries hidden{LazyLibraryGroup::calendars};
    ASSERT_HIDDEN(hidden);
    EXPECT_EQ(EdsCalendarStore::unavailable(),
              std::optional<QString>(QStringLiteral("Calendars are unavailable: the calendar service's libraries are not "
                                                    "installed. Install the packages libecal-2.0-2, libedataserver-1.2-27 "
                                                    "and libical3.")));
    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org")));
    expectUnreachable(service);
    for (const char* soname : {"libecal-2.0.so.2", "libedataserver-1.2.so.27", "libical-glib.so.3"})
        EXPECT_FALSE(LazyLibraries::hasOpened(soname)) << soname;
}

}  // namespace
