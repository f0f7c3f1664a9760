// The application state's derived values and bindings.
#include "lifecycle/MeetingViewModel.h"

#include <gtest/gtest.h>

// formatElapsed shows minutes and two-digit seconds below an hour, and adds hours from 3600 on;
// fractions are dropped, so 59.9 reads as 0:59.
TEST(MeetingViewModelFormat, ElapsedTimeIsShortClockText)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},      {59.9, "0:59"},       {65, "1:05"},          {3599, "59:59"},
        {3600, "1:00:00"}, {3661, "1:01:01"}, {36000, "10:00:00"},
    };
    // Each case streams its seconds, so a failure names its input.
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MeetingViewModel::formatElapsed(seconds), QString::fromUtf8(text)) << seconds;
}
