// A computer without the desktop's calendar service (it is only recommended by the package): the
// program runs on a session bus that can start none (run-on-own-calendar-bus.sh
// --without-calendar-service). Nothing was denied, and what to install is named.
#include "llm/SettleTask.h"
#include "TestSupport.h"

#include "lifecycle/CalendarService.h"
#include "platform/calendar/EdsCalendarStore.h"
#include "views/onboarding/OnboardingModel.h"
#include "views/settings/SettingsController.h"

#include <gtest/gtest.h>

namespace {

const QString kAdvice = QStringLiteral("Calendar events need the desktop's calendar service. Install the package evolution-data-server.");

class EdsWithoutServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus";
    }
};

}  // namespace

// The store says the service is missing (not that it did not answer, nor that no calendar is
// there); the requests for access that the app repeats every few minutes fail without changing
// the access state, and the log says it once.
TEST_F(EdsWithoutServiceTest, TheStoreSaysTheServiceIsMissingAndTheLogSaysItOnce)
{
    EdsCalendarStore store(QStringLiteral("me@example.org"));
    const auto check = settle(store.checkCalendars());
    ASSERT_TRUE(check.value.has_value());
    EXPECT_EQ(check.value->outcome, CalendarServiceCheck::Outcome::serviceMissing);
    EXPECT_EQ(check.value->installAdvice(), kAdvice);

    CalendarService service(std::make_unique<EdsCalendarStore>(QStringLiteral("me@example.org")));
    LogCapture log;
    for (int retry = 0; retry < 3; ++retry) {
        const auto granted = settle(service.requestAccess());
        ASSERT_TRUE(granted.value.has_value());
        EXPECT_FALSE(*granted.value);
    }
    EXPECT_EQ(service.authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
    EXPECT_FALSE(service.hasPermission());
    const QStringList warnings = log.messages("Calendar", QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("evolution-data-server"))) << warnings[0].toStdString();
}

// Onboarding's calendar row and Settings' "Calendar access" row say what calendar events need and
// which package brings it; Settings does not call it denied.
TEST_F(EdsWithoutServiceTest, OnboardingAndSettingsNameThePackage)
{
    const auto check = settle(OnboardingModel::defaultCalendarRequest());
    ASSERT_TRUE(check.value.has_value());
    EXPECT_EQ(OnboardingModel::calendarStatusText(false, *check.value), kAdvice);

    SettingsController settings;
    settings.readCalendarStatus();
    ASSERT_TRUE(waitUntil([&] { return settings.calendarStatus() != settingstext::CalendarAccess::checking; }, 20000));
    EXPECT_EQ(settings.calendarStatus(), settingstext::CalendarAccess::unavailable);
    EXPECT_EQ(settings.calendarStatusText(), QStringLiteral("Not installed"));
    EXPECT_NE(settings.calendarStatusColor(), QStringLiteral("red"));
    EXPECT_FALSE(settings.calendarNeedsRequest());
    EXPECT_EQ(settings.calendarProblemText(), kAdvice);
}
