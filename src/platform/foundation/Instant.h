#pragma once

#include <QDateTime>
#include <compare>
#include <cstddef>
#include <functional>

// A point in time: seconds since 1970-01-01T00:00:00Z, fraction kept.
// The store's time columns use this base directly; JSON forms use seconds since
// 2001-01-01T00:00:00Z, converted only at the JSON edge.
struct Instant {
    double secondsSince1970 = 0.0;

    static constexpr double kSeconds1970To2001 = 978307200.0;

    static Instant now();
    static constexpr Instant fromSecondsSince1970(double s) { return Instant{s}; }
    static constexpr Instant fromSecondsSince2001(double s) { return Instant{s + kSeconds1970To2001}; }
    static Instant fromDateTime(const QDateTime& dt);

    constexpr double secondsSince2001() const { return secondsSince1970 - kSeconds1970To2001; }
    QDateTime toDateTime() const;  // millisecond resolution; for display and calendar maths only

    constexpr Instant addingSeconds(double s) const { return Instant{secondsSince1970 + s}; }
    constexpr double secondsSince(Instant other) const { return secondsSince1970 - other.secondsSince1970; }

    friend constexpr bool operator==(Instant a, Instant b) { return a.secondsSince1970 == b.secondsSince1970; }
    friend constexpr auto operator<=>(Instant a, Instant b) { return a.secondsSince1970 <=> b.secondsSince1970; }
};

template <>
struct std::hash<Instant> {
    std::size_t operator()(Instant t) const noexcept { return std::hash<double>{}(t.secondsSince1970); }
};
