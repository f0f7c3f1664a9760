// Every date, time and length of time the app shows comes from DateTexts: one form per kind,
// in the user's locale and zone, never with seconds of the clock, plural forms from the
// locale's own rules.
#include "platform/foundation/DateTexts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kFrench(QLocale::French, QLocale::France);
const QLocale kBritish(QLocale::English, QLocale::UnitedKingdom);
const QLocale kPolish(QLocale::Polish, QLocale::Poland);
const QLocale kJapanese(QLocale::Japanese, QLocale::Japan);
const QTimeZone kUtc = QTimeZone::utc();

// 2025-03-05 14:30:45 UTC: the seconds are there to be left out.
const Instant kWhen = Instant::fromSecondsSince1970(1741185045);

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Sets the locale variables for one test and puts the old values back.
class Environment {
public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
            saved.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            qunsetenv(name);
        }
        for (const auto& [name, value] : values)
            qputenv(name, value);
    }
    ~Environment()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

}  // namespace

TEST(DateTexts, EachKindOfDateHasOneStyleInEveryLocale)
{
    const struct {
        QLocale locale;
        QString date, dateTime, time;
    } cases[] = {
        {kUs, "March 5, 2025", u("March 5, 2025 at 2:30\u202fPM"), u("2:30\u202fPM")},
        {kBritish, "5 March 2025", "5 March 2025 at 14:30", "14:30"},
        {kGerman, u("5. März 2025"), u("5. März 2025 um 14:30"), "14:30"},
        {kFrench, "5 mars 2025", u("5 mars 2025 à 14:30"), "14:30"},
        {kPolish, "5 marca 2025", "5 marca 2025 14:30", "14:30"},
    };
    for (const auto& c : cases) {
        const std::string name = c.locale.name().toStdString();
        EXPECT_EQ(DateTexts::date(kWhen, c.locale, kUtc), c.date) << name;
        EXPECT_EQ(DateTexts::dateTime(kWhen, c.locale, kUtc), c.dateTime) << name;
        EXPECT_EQ(DateTexts::time(kWhen, c.locale, kUtc), c.time) << name;
    }
}

TEST(DateTexts, NeverShowSeconds)
{
    const QRegularExpression seconds(QStringLiteral("\\d:\\d\\d[:.]\\d\\d"));
    for (const QLocale& locale : {kUs, kBritish, kGerman, kFrench, kPolish, kJapanese, QLocale::c(),
                                  QLocale(QLocale::Finnish, QLocale::Finland), QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        for (const QString& text : {DateTexts::dateTime(kWhen, locale, kUtc), DateTexts::time(kWhen, locale, kUtc)}) {
            EXPECT_FALSE(text.contains(seconds)) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("45"))) << text.toStdString();
        }
    }
}

TEST(DateTexts, DatesFallOnTheDayOfTheGivenZone)
{
    // 2025-03-05 23:30 UTC: still March 5 in New York, already March 6 in Berlin.
    const Instant late = Instant::fromSecondsSince1970(1741217400);
    EXPECT_EQ(DateTexts::date(late, kUs, QTimeZone("America/New_York")), "March 5, 2025");
    EXPECT_EQ(DateTexts::date(late, kUs, QTimeZone("Europe/Berlin")), "March 6, 2025");
    EXPECT_EQ(DateTexts::date(late, kGerman, QTimeZone("Europe/Berlin")), u("6. März 2025"));
    EXPECT_EQ(DateTexts::date(late, kUs, QTimeZone("Asia/Tokyo")), "March 6, 2025");
}

TEST(DateTexts, RelativeDatesAreNamedWithFullUnits)
{
    const QTimeZone zone("Europe/Berlin");
    auto at = [&](int y, int mo, int d, int h = 12, int mi = 0) {
        return Instant::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), zone));
    };
    const Instant now = at(2024, 6, 12, 15, 30);
    const struct {
        Instant date;
        const char* text;
    } cases[] = {
        {now, "now"},
        {now.addingSeconds(-60), "1 minute ago"},
        {now.addingSeconds(-29 * 60), "29 minutes ago"},
        {now.addingSeconds(-3600), "1 hour ago"},
        {now.addingSeconds(-2 * 3600 - 60), "2 hours ago"},
        {at(2024, 6, 11, 12), "yesterday"},
        {at(2024, 6, 9, 12), "3 days ago"},
        {at(2024, 6, 5, 9), "last week"},
        {at(2024, 5, 20, 9), "3 weeks ago"},
        {at(2024, 3, 1), "3 months ago"},
        {at(2023, 6, 1), "last year"},
        {at(2024, 6, 13, 16), "tomorrow"},
        {at(2024, 6, 15, 16), "in 3 days"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTexts::relative(c.date, now, kUs, zone), QString::fromLatin1(c.text)) << c.text;
}

TEST(DateTexts, PluralFormsComeFromTheLocaleNotFromConcatenation)
{
    const Instant now = Instant::fromSecondsSince1970(1741185000);
    auto minutesAgo = [&](int n, const QLocale& locale) {
        return DateTexts::relative(now.addingSeconds(-60.0 * n), now, locale, kUtc);
    };
    // English: one and other.
    EXPECT_EQ(minutesAgo(1, kUs), "1 minute ago");
    EXPECT_EQ(minutesAgo(2, kUs), "2 minutes ago");
    // German: "Minute" and "Minuten".
    EXPECT_EQ(minutesAgo(1, kGerman), "vor 1 Minute");
    EXPECT_EQ(minutesAgo(5, kGerman), "vor 5 Minuten");
    // Polish has three forms, chosen by the number's last digits.
    EXPECT_EQ(minutesAgo(1, kPolish), u("1 minutę temu"));
    EXPECT_EQ(minutesAgo(2, kPolish), "2 minuty temu");
    EXPECT_EQ(minutesAgo(5, kPolish), "5 minut temu");
    EXPECT_EQ(minutesAgo(22, kPolish), "22 minuty temu");
    // The C locale (no LANG) is English with its plural rules, not ICU's bare root.
    EXPECT_EQ(minutesAgo(1, QLocale::c()), "1 minute ago");
}

// Relative texts are refreshed once a minute, when a minute of the clock begins: so they count
// the clock's minutes. A text that counted seconds would be wrong between two refreshes, and
// one that counted whole elapsed minutes would still say "now" for up to two minutes.
TEST(DateTexts, RelativeDatesCountTheClocksMinutes)
{
    const QTimeZone zone("Europe/Berlin");
    auto at = [&](int h, int mi, int s) { return Instant::fromDateTime(QDateTime(QDate(2024, 6, 12), QTime(h, mi, s), zone)); };
    const struct {
        Instant when, now;
        const char* text;
    } cases[] = {
        {at(12, 0, 0), at(12, 0, 59), "now"},
        {at(12, 0, 59), at(12, 0, 59), "now"},
        {at(12, 0, 50), at(12, 1, 0), "1 minute ago"},   // 10 s, but a minute of the clock began
        {at(12, 0, 30), at(12, 1, 54), "1 minute ago"},  // saved 84 s earlier: no longer "now"
        {at(12, 0, 1), at(12, 2, 0), "2 minutes ago"},
        {at(11, 59, 59), at(12, 0, 0), "1 minute ago"},
        {at(11, 0, 30), at(11, 59, 59), "59 minutes ago"},
        {at(11, 0, 30), at(12, 0, 0), "1 hour ago"},
        {at(12, 0, 30), at(12, 0, 10), "now"},           // a few seconds ahead, same minute
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTexts::relative(c.when, c.now, kUs, zone), QString::fromLatin1(c.text)) << c.text;
}

TEST(DateTexts, DurationsUseTheLocalesNarrowUnitsAndNeverReadZeroMinutes)
{
    const struct {
        double seconds;
        const char *us, *german, *french;
    } cases[] = {
        {0, "0s", "0 Sek.", "0s"},
        {20, "20s", "20 Sek.", "20s"},
        {59.9, "59s", "59 Sek.", "59s"},
        {60, "1m", "1 Min.", "1min"},
        {2700, "45m", "45 Min.", "45min"},
        {3599, "59m", "59 Min.", "59min"},
        {3600, "1h 0m", "1 Std., 0 Min.", "1h 0min"},
        {5400, "1h 30m", "1 Std., 30 Min.", "1h 30min"},
        {7325, "2h 2m", "2 Std., 2 Min.", "2h 2min"},
        // A meeting left running over a day still counts hours: a day is not a unit of it.
        {90000 + 300, "25h 5m", "25 Std., 5 Min.", "25h 5min"},
        // No length at all: an end before the start, or a value that is not a time.
        {-1, "0s", "0 Sek.", "0s"},
        {std::numeric_limits<double>::quiet_NaN(), "0s", "0 Sek.", "0s"},
        {std::numeric_limits<double>::infinity(), "0s", "0 Sek.", "0s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTexts::duration(c.seconds, kUs), u(c.us)) << c.seconds;
        EXPECT_EQ(DateTexts::duration(c.seconds, kGerman), u(c.german)) << c.seconds;
        EXPECT_EQ(DateTexts::duration(c.seconds, kFrench), u(c.french)) << c.seconds;
    }
    // The C locale writes US English, as every other kind does.
    EXPECT_EQ(DateTexts::duration(20, QLocale::c()), "20s");
}

TEST(DateTexts, ElapsedClocksHaveTwoDigitFieldsAndGuardImpossibleTimes)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00"},       {0.999, "00:00:00"},     {59.9, "00:00:59"},   {60, "00:01:00"},
        {65, "00:01:05"},      {3599.99, "00:59:59"},   {3600, "01:00:00"},   {3725, "01:02:05"},
        {86400, "24:00:00"},   {360000, "100:00:00"},
        // Not a time: never converted to an integer.
        {-0.5, "--:--:--"},    {-3600, "--:--:--"},     {kNaN, "--:--:--"},   {kInf, "--:--:--"},
        {-kInf, "--:--:--"},   {1e300, "--:--:--"},     {std::numeric_limits<double>::max(), "--:--:--"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DateTexts::elapsed(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(DateTexts, TheUsersLocaleFollowsTheCLibrarysOrderAndHasASaneDefault)
{
    {
        Environment env({});
        EXPECT_EQ(DateTexts::userLocale(), kUs);
    }
    {
        Environment env({{"LANG", "C.UTF-8"}});
        EXPECT_EQ(DateTexts::userLocale(), kUs);
    }
    {
        Environment env({{"LANG", "POSIX"}});
        EXPECT_EQ(DateTexts::userLocale(), kUs);
    }
    {
        Environment env({{"LANG", "de_DE.UTF-8"}});
        EXPECT_EQ(DateTexts::userLocale(), kGerman);
        EXPECT_EQ(DateTexts::date(kWhen, DateTexts::userLocale(), kUtc), u("5. März 2025"));
    }
    {
        // Dates follow LC_TIME over LANG, and LC_ALL over both.
        Environment env({{"LANG", "de_DE.UTF-8"}, {"LC_TIME", "fr_FR.UTF-8@euro"}});
        EXPECT_EQ(DateTexts::userLocale(), kFrench);
    }
    {
        Environment env({{"LANG", "de_DE.UTF-8"}, {"LC_TIME", "fr_FR.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}});
        EXPECT_EQ(DateTexts::userLocale(), kBritish);
    }
    // A locale given as C is written as US English too.
    EXPECT_EQ(DateTexts::dateTime(kWhen, QLocale::c(), kUtc), u("March 5, 2025 at 2:30\u202fPM"));
}
