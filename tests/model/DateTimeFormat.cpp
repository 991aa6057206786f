/*
 * Checks how date and time patterns are derived from locale values and what text they give for
 * known moments. Pictures such as dd.MM.yyyy become strftime-style patterns, which are kept until
 * a reset and then used by the CDateTime formatting methods. The locale values and the built
 * patterns are shared between tests, so a test that changes the values must also drop the
 * patterns, and the fixtures put both back. The zoned tests repeat the formatting in three time
 * zones, and the last test switches the process locale to German.
 */
#include "model/DateTime.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>

#include <gtest/gtest.h>

#include "platform/Locale.h"
#include "tests/model/DateTimeTestZone.h"

namespace {

// Patterns are built once per run; each test starts from the locale it sets.
class LocalePatternTest : public testing::Test {
protected:
    void SetUp() override { ResetLocaleDateFormats(); }
    void TearDown() override
    {
        // The values go back before the patterns are dropped, so patterns built later cannot pick
        // up this test's values.
        ResetLocaleValues();
        ResetLocaleDateFormats();
    }
    static void UseLocale(const LocaleValues& values)
    {
        SetLocaleValues(values);
        // Patterns already built ignore new values, so the reset has to follow the assignment;
        // PatternsAreBuiltOnce shows the result without it.
        ResetLocaleDateFormats();
    }
};

TEST(ConvertLocaleDatePicture, TranslatesPictures)
{
    // Only runs of d, M and y are translated; other letters, such as gg, pass through as they are.
    // Quotes merely switch literal text on and off, so the doubled quote in 'it''s' yields no
    // quote character.
    const struct {
        const char* picture;
        const char* pattern;
    } cases[] = {
        {"dddd, MMMM dd, yyyy", "%A, %B %d, %Y"},
        {"M/d/yy", "%m/%d/%y"},
        {"dd'.'MM'.'yyyy", "%d.%m.%Y"},   // quotes dropped, quoted text kept
        {"ddd d MMM", "%a %d %b"},
        {"yyyy-MM-dd", "%Y-%m-%d"},
        {"dD mM Yy", "%d %m %y"},         // a run mixes letter case
        {"d/M/y", "%d/%m/%y"},            // a one-letter year is the two-digit year
        {"yyy", "%y"},
        {"dddddd MMMMM yyyyy", "%A %B %Y"},  // runs longer than four read as four
        {"d 'de' MMMM 'de' yyyy", "%d de %B de %Y"},
        {"\"day\" d", "day %d"},
        {"''d", "%d"},
        {"d 'unclosed m y", "%d unclosed m y"},  // the rest is literal
        {"'it''s' d", "its %d"},
        {"gg yyyy", "gg %Y"},
        {"d%", "%d%"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertLocaleDatePicture(c.picture), c.pattern) << c.picture;
    }
}

TEST_F(LocalePatternTest, PatternsFollowTheLocale)
{
    // A fresh LocaleValues describes US English with a 12-hour clock, so each variant states only
    // what differs. A time format of "1" selects the 24-hour clock, and a long date order of "2"
    // puts the year before the month.
    LocaleValues german;
    german.shortDate = "dd.MM.yyyy";
    german.longDate = "dddd, d. MMMM yyyy";
    german.longDateOrder = "1";
    german.timeSeparator = ":";
    german.timeFormat = "1";

    LocaleValues yearFirst;
    yearFirst.shortDate = "yyyy/MM/dd";
    yearFirst.longDate = "yyyy'-'MM'-'dd";
    yearFirst.longDateOrder = "2";
    yearFirst.timeSeparator = ".";

    // An absent value is not the same as the default: without a time format the clock has 24
    // hours, while the dates fall back to the US pictures.
    LocaleValues silent;
    silent.shortDate.reset();
    silent.longDate.reset();
    silent.longDateOrder.reset();
    silent.timeSeparator.reset();
    silent.timeFormat.reset();

    LocaleValues tooLong;
    tooLong.shortDate = std::string(256, 'x');   // no room for the terminator in 256 bytes
    tooLong.longDateOrder = "2 ";                 // not exactly "2"
    tooLong.timeSeparator = " : ";                // three bytes fit
    tooLong.timeFormat = "01";                    // does not fit in 2 bytes

    const struct {
        const char* name;
        LocaleValues values;
        const char* shortDate;
        const char* longDate;
        const char* monthYear;
        const char* time;
        // The short time pattern carries no %p even on a 12-hour clock; FormatDateTime adds the
        // designator when its second argument is true.
        const char* shortTime;
    } cases[] = {
        {"US English", LocaleValues{}, "%m/%d/%Y", "%A, %B %d, %Y", "%B %Y", "%I:%M %p", "%#I:%M"},
        {"German", german, "%d.%m.%Y", "%A, %d. %B %Y", "%B %Y", "%H:%M", "%#H:%M"},
        {"year first", yearFirst, "%Y/%m/%d", "%Y-%m-%d", "%Y %B", "%I.%M %p", "%#I.%M"},
        {"nothing given", silent, "%m/%d/%Y", "%A, %B %d, %Y", "%B %Y", "%H:%M", "%#H:%M"},
        {"values too long", tooLong, "%m/%d/%Y", "%A, %B %d, %Y", "%B %Y", "%H : %M", "%#H : %M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseLocale(c.values);
        EXPECT_EQ(CDateTime::GetShortDateFormat(), c.shortDate);
        EXPECT_EQ(CDateTime::GetLongDateFormat(), c.longDate);
        EXPECT_EQ(CDateTime::GetMonthYearFormat(), c.monthYear);
        EXPECT_EQ(CDateTime::GetTimeFormat(), c.time);
        EXPECT_EQ(CDateTime::GetShortTimeFormat(), c.shortTime);
    }
}

TEST_F(LocalePatternTest, PatternsAreBuiltOnce)
{
    InitLocaleDateFormats();
    LocaleValues german;
    german.longDateOrder = "2";
    german.timeFormat = "1";
    SetLocaleValues(german);
    // The patterns exist by now, so this second call must leave them alone although the values
    // have changed.
    InitLocaleDateFormats();
    EXPECT_EQ(CDateTime::GetMonthYearFormat(), "%B %Y");
    EXPECT_EQ(CDateTime::GetTimeFormat(), "%I:%M %p");
    EXPECT_FALSE(IsLocale12HourClock());  // the flag itself is read each time
}

class ZonedFormat : public testing::TestWithParam<const char*> {
protected:
    // The zone member is constructed before this body runs and destroyed after the destructor's
    // body, so the zone stays pinned for the whole test.
    ZonedFormat() : m_zone(GetParam()) { ResetLocaleDateFormats(); }
    ~ZonedFormat() override
    {
        ResetLocaleValues();
        ResetLocaleDateFormats();
    }

private:
    ScopedTimeZone m_zone;
};

INSTANTIATE_TEST_SUITE_P(Zones, ZonedFormat, testing::Values("UTC", "America/New_York", "Europe/Berlin"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // America/New_York becomes America_New_York.
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '/') c = '_';
                             }
                             return name;
                         });

TEST_P(ZonedFormat, UsEnglishDefaults)
{
    // March 14, 2010 is the day New York moves to daylight saving time, so its evening has another
    // UTC offset than its midnight. The birthday covers a date before 1970.
    const CDateTime evening(MakeLocalSeconds(2010, 3, 14, 17, 45, 10));
    const CDateTime morning(MakeLocalSeconds(2010, 3, 4, 9, 5, 0));
    const CDateTime birthday(MakeLocalSeconds(1965, 5, 3, 0, 0, 0));

    EXPECT_EQ(evening.FormatLongDate(), "Sunday, March 14, 2010");
    EXPECT_EQ(evening.FormatShortDate(), "03/14/2010");
    EXPECT_EQ(evening.FormatMonthYear(), "March 2010");
    EXPECT_EQ(evening.FormatTime(), "05:45 PM");  // the pattern's %p, no designator added
    EXPECT_EQ(morning.FormatTime(), "09:05 AM");
    EXPECT_EQ(birthday.FormatLongDate(), "Monday, May 03, 1965");

    // With true, 17:45 becomes "5:45" from %#I, which drops the leading zero, and then "pm" is
    // appended in lower case without a space. The hours 0 and 12 both read as 12, told apart only
    // by am and pm.
    const std::string shortTime = CDateTime::GetShortTimeFormat();
    EXPECT_EQ(evening.FormatDateTime(shortTime, true), "5:45pm");
    EXPECT_EQ(morning.FormatDateTime(shortTime, true), "9:05am");
    EXPECT_EQ(morning.FormatDateTime(shortTime, false), "9:05");
    EXPECT_EQ(CDateTime(MakeLocalSeconds(2010, 3, 4, 0, 5, 0)).FormatDateTime(shortTime, true), "12:05am");
    EXPECT_EQ(CDateTime(MakeLocalSeconds(2010, 3, 4, 12, 0, 0)).FormatDateTime(shortTime, true), "12:00pm");
}

TEST_P(ZonedFormat, PatternsOfOtherCallers)
{
    const CDateTime morning(MakeLocalSeconds(2010, 3, 4, 9, 5, 0));
    // The rows are formatted with the designator requested, yet none of these patterns gains one.
    // In "100%%#d" the two percent signs are taken as a pair, so #d stays plain text. March 4 is
    // day 31 + 28 + 4 = 63 of the year, and Thursday is weekday 4.
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"%d", "04"},           {"%A", "Thursday"},     {"%a %d", "Thu 04"}, {"%d %A", "04 Thursday"},
        {"%B %d, %Y", "March 04, 2010"}, {"%b", "Mar"}, {"%I%p", "09AM"},    {"%H", "09"},
        {" %#I am", " 9 am"},   {"%#d/%#m", "4/3"},     {"100%%#d", "100%#d"}, {"", ""},
        {"%j %w", "063 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(morning.FormatDateTime(c.pattern, true), c.text) << c.pattern;
    }
    // Text that does not fit the 200-byte buffer gives nothing rather than a cut or garbage.
    EXPECT_EQ(morning.FormatDateTime(std::string(150, 'x') + "%A%A%A%A%A%A%A", false), "");
    // 199 characters and the terminator fill the 200 bytes exactly. The case above needs 150 + 7 *
    // 8 = 206 characters, since "Thursday" has eight letters.
    EXPECT_EQ(morning.FormatDateTime(std::string(199, 'x'), false), std::string(199, 'x'));
}

TEST_P(ZonedFormat, TwentyFourHourLocaleAddsNoDesignator)
{
    LocaleValues values;
    values.timeFormat = "1";
    values.timeSeparator = ".";
    values.longDateOrder = "2";
    // This fixture has no UseLocale, so the test sets the values and drops the patterns itself, in
    // that order.
    SetLocaleValues(values);
    ResetLocaleDateFormats();

    const CDateTime evening(MakeLocalSeconds(2010, 3, 14, 7, 45, 10));
    EXPECT_EQ(evening.FormatTime(), "07.45");
    EXPECT_EQ(evening.FormatDateTime(CDateTime::GetShortTimeFormat(), true), "7.45");
    EXPECT_EQ(evening.FormatMonthYear(), "2010 March");
}

// A German locale for the test: the installed one, or one compiled into a
// scratch directory (returned in scratch) that LOCPATH points at.
bool GermanLocaleAvailable(std::string& scratch)
{
    // newlocale returns a null handle when the locale cannot be loaded. The handle serves only as
    // a probe, so it is freed at once and the process locale is untouched.
    auto available = [] {
        locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
        if (german) {
            freelocale(german);
        }
        return german != locale_t(0);
    };
    if (available()) {
        return true;
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/quendra-locale-XXXXXX";
    if (!mkdtemp(dir)) {
        return false;
    }
    // Handed to the caller before the build is tried, so that the directory is removed even when
    // localedef fails.
    scratch = dir;
    const std::string command =
        std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    // The C library searches LOCPATH for compiled locales, so the probe is repeated once it points
    // at the new directory.
    setenv("LOCPATH", dir, 1);
    return available();
}

TEST(DateTimeFormat, NamesStayEnglishWhateverTheProcessLocale)
{
    ScopedTimeZone zone("UTC");
    std::string scratch;
    const bool german = GermanLocaleAvailable(scratch);
    // Holds scratch by reference and runs on every way out of the test, including the return made
    // by GTEST_SKIP. An empty path means that no directory was made and LOCPATH was not set here.
    struct Cleanup {
        const std::string& dir;
        ~Cleanup()
        {
            if (!dir.empty()) {
                unsetenv("LOCPATH");
                std::filesystem::remove_all(dir);
            }
        }
    } cleanup{scratch};
    if (!german) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale and none can be built";
    }
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::string text = CDateTime(MakeLocalSeconds(2010, 3, 14, 17, 0, 0)).FormatDateTime("%A %B %p", false);
    // The locale is restored before the check, so a failure cannot leave German active for later
    // tests. With that locale's own names the text would hold Sonntag and März.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "Sunday March PM");
}

}  // namespace
