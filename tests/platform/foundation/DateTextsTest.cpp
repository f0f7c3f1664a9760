// Every date the app shows comes from DateTexts: one style per kind of date, in the user's
// locale and zone, never with seconds, plural forms from the locale's own rules.
#include "platform/foundation/DateTexts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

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
        QString date, dateTime, time, monthDay;
    } cases[] = {
        {kUs, "March 5, 2025", u("March 5, 2025 at 2:30\u202fPM"), u("2:30\u202fPM"), "Mar 5"},
        {kBritish, "5 March 2025", "5 March 2025 at 14:30", "14:30", "5 Mar"},
        {kGerman, u("5. März 2025"), u("5. März 2025 um 14:30"), "14:30", u("5. März")},
        {kFrench, "5 mars 2025", u("5 mars 2025 à 14:30"), "14:30", "5 mars"},
        {kPolish, "5 marca 2025", "5 marca 2025 14:30", "14:30", "5 mar"},
    };
    for (const auto& c : cases) {
        const std::string name = c.locale.name().toStdString();
        EXPECT_EQ(DateTexts::date(kWhen, c.locale, kUtc), c.date) << name;
        EXPECT_EQ(DateTexts::dateTime(kWhen, c.locale, kUtc), c.dateTime) << name;
        EXPECT_EQ(DateTexts::time(kWhen, c.locale, kUtc), c.time) << name;
        EXPECT_EQ(DateTexts::monthDay(kWhen, c.locale, kUtc), c.monthDay) << name;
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
    EXPECT_EQ(DateTexts::monthDay(late, kUs, QTimeZone("America/New_York")), "Mar 5");
    EXPECT_EQ(DateTexts::monthDay(late, kUs, QTimeZone("Europe/Berlin")), "Mar 6");
    EXPECT_EQ(DateTexts::monthDay(late, kGerman, QTimeZone("Europe/Berlin")), u("6. März"));
    EXPECT_EQ(DateTexts::date(late, kUs, QTimeZone("America/New_York")), "March 5, 2025");
    EXPECT_EQ(DateTexts::date(late, kUs, QTimeZone("Asia/Tokyo")), "March 6, 2025");
    // A due date in another year still shows month and day alone.
    EXPECT_EQ(DateTexts::monthDay(Instant::fromSecondsSince1970(1893456000), kUs, kUtc), "Jan 1");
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
        {now.addingSeconds(-5), "5 seconds ago"},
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
    EXPECT_EQ(DateTexts::ago(now.addingSeconds(-60), now, QLocale::c()), "1 min. ago");
}

TEST(DateTexts, TheShortFormCountsWholeUnits)
{
    const Instant now = Instant::fromSecondsSince1970(1800000000);
    EXPECT_EQ(DateTexts::ago(now.addingSeconds(-3 * 3600 - 100), now, kUs), "3 hr. ago");
    EXPECT_EQ(DateTexts::ago(now.addingSeconds(-5 * 60), now, kUs), "5 min. ago");
    EXPECT_EQ(DateTexts::ago(now.addingSeconds(-2 * 86400), now, kUs), "2 days ago");
    EXPECT_EQ(DateTexts::ago(now.addingSeconds(-15 * 86400), now, kUs), "2 wk. ago");
    EXPECT_EQ(DateTexts::ago(now.addingSeconds(-3 * 3600), now, kGerman), "vor 3 Std.");
    // A time ahead of now (a clock that went back) reads as just now, never as negative.
    EXPECT_EQ(DateTexts::ago(now.addingSeconds(30), now, kUs), "0 sec. ago");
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
