#include "llm/SettleTask.h"
#include "TestSupport.h"

#include "lifecycle/CalendarService.h"
#include "platform/calendar/EdsCalendarStore.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Runs with DBUS_SESSION_BUS_ADDRESS pointing at nothing: the request fails fast and the
// service's published state stays as it was.
TEST(EdsWithoutSessionBus, AccessRequestFailsQuicklyAndChangesNothing)
{
    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org")));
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

    bool fetched = false;
    QObject::connect(&service, &CalendarService::upcomingMeetingsChanged, [&] { fetched = true; });
    auto fetch = service.fetchUpcomingMeetings();
    ASSERT_TRUE(waitUntil([&] { return fetched; }, 5000));
    EXPECT_TRUE(service.upcomingMeetings().empty());
}

}  // namespace
