#pragma once

// The calendar permission as last read. On this platform there is no permission prompt:
// access means the calendar service answers and holds at least one calendar.
enum class CalendarAuthorizationStatus { notDetermined, restricted, denied, fullAccess };
