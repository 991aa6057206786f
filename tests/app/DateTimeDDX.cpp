/*
 * Tests the routines that move times, dates and spans between a dialog's controls and plain
 * variables, together with the format functions beneath them. The format tests call pattern
 * building, scanning and printing directly. The others go through one small dialog: a test
 * installs a lambda that calls the routine on a local variable, puts text or a time into a
 * control, and then saves or loads. Saving runs from control to variable and can fail with a
 * message, which the prompt member records; loading runs the other way. The entry formats depend
 * on process-wide locale values, so the fixture resets them before and after each test.
 */
#include "app/DateTimeDDX.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Locale.h"
#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/Dialog.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TimeTyping.h"

namespace {

// These ids tie a control to the exchange calls: BuildControls registers each control under its
// id, and the lambdas pass the same id to the routine under test.
constexpr int kTimeEdit = 101;
constexpr int kDateEdit = 102;
constexpr int kDaysEdit = 103;
constexpr int kTimePicker = 104;
constexpr int kDatePicker = 105;

// Every kind of control the routines work on, and one member each.
class TimesDialog : public CDialog {
public:
    void BuildControls() override
    {
        auto* layout = new QVBoxLayout(this);
        // Placing a control in the layout does not make it reachable by id, so each one is also
        // registered with AddControl. The dialog is the Qt parent of them all and deletes them
        // with itself.
        auto add = [&](int id, QWidget* control) {
            layout->addWidget(control);
            AddControl(id, control);
        };
        add(kTimeEdit, new QLineEdit(this));
        add(kDateEdit, new QLineEdit(this));
        add(kDaysEdit, new QLineEdit(this));
        add(kTimePicker, new CDateTimeCtrl(CDateTimeCtrl::Kind::Time, this));
        add(kDatePicker, new CDateTimeCtrl(CDateTimeCtrl::Kind::Date, this));
        add(IDOK, new QPushButton(QStringLiteral("OK"), this));
        add(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), this));
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The dialog exists before a test has installed a lambda, and calling an empty
        // std::function throws, so an exchange without one does nothing.
        if (exchange)
            exchange(pDX);
    }
    std::string Text(int id) const { return GetDlgItemText(id); }
    CDateTimeCtrl* Picker(int id) const { return GetDlgItemAs<CDateTimeCtrl>(id); }
    // True carries the controls into the variables, and the result is false when a check refuses
    // the input. Load passes false for the opposite direction.
    bool Save() { return UpdateData(true); }
    bool Load() { return UpdateData(false); }

    // The lambdas capture test locals by reference, so one may only run while those locals live.
    // Install a new one before saving or loading for another variable.
    std::function<void(CDataExchange*)> exchange;
};

class DateTimeDDXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to come first because Qt widgets cannot be built without it.
        // The default locale is in place before the dialog is made, whatever an earlier test left.
        TestQtApp();
        UseLocale(LocaleValues{});
        dialog = std::make_unique<TimesDialog>();
        dialog->CreateModeless();
    }
    void TearDown() override
    {
        dialog.reset();
        UseLocale(LocaleValues{});
    }
    static void UseLocale(const LocaleValues& values)
    {
        // The values are set before the two resets, so that formats worked out afterwards come
        // from the new locale and not from the previous one.
        SetLocaleValues(values);
        ResetLocaleDateFormats();
        ResetEntryFormats();
    }
    static void SetBaseTime(CDateTimeCtrl* picker, int h, int m, int s)
    {
        SystemTime time;
        // 30 December 1899 is the date used under a bare time of day; a loaded span is also
        // expected to show the year 1899. Only the clock part matters to the tests that call this.
        time.year = 1899;
        time.month = 12;
        time.day = 30;
        time.hour = static_cast<uint16_t>(h);
        time.minute = static_cast<uint16_t>(m);
        time.second = static_cast<uint16_t>(s);
        ASSERT_TRUE(picker->SetTime(time));
    }
    static SystemTime Read(const CDateTimeCtrl* picker)
    {
        SystemTime time;
        // EXPECT is used here because ASSERT returns without a value and so compiles only in void
        // functions, as in SetBaseTime.
        EXPECT_TRUE(picker->GetTime(time));
        return time;
    }

    // Saves text typed as a time; the value, or nullopt when the check failed.
    std::optional<int32_t> SaveTime(const std::string& text, bool endOfDay, int32_t start = -5)
    {
        // The default start of -5 is no time of day, so a routine that wrote to the variable
        // despite a failed check would be noticed below.
        int32_t value = start;
        dialog->exchange = [&](CDataExchange* pDX) { DDX_TimeText(pDX, kTimeEdit, value, endOfDay); };
        dialog->SetDlgItemText(kTimeEdit, text);
        if (!dialog->Save()) {
            EXPECT_EQ(value, start);
            return std::nullopt;
        }
        return value;
    }
    std::optional<CDateTime> SaveDate(const std::string& text)
    {
        CDateTime value(int64_t{12345});
        dialog->exchange = [&](CDataExchange* pDX) { DDX_DateText(pDX, kDateEdit, value); };
        dialog->SetDlgItemText(kDateEdit, text);
        if (!dialog->Save()) {
            // A refused date must leave the variable alone, so the arbitrary starting value has to
            // survive.
            EXPECT_EQ(value.value, 12345);
            return std::nullopt;
        }
        return value;
    }

    // Held by pointer so that TearDown can destroy the dialog before the locale is restored, and
    // so that the time zone test can build a new one in each zone.
    std::unique_ptr<TimesDialog> dialog;
    CScriptedPrompt prompt;
};

TEST(EntryFormatTest, PatternsBecomeScanFormatsReadableFormsSlotsAndFlags)
{
    struct Case {
        const char* pattern;
        const char* scan;
        const char* readable;
        // The order holds, for each number in the pattern, the slot it fills: 0 year, 1 month, 2
        // day, 3 hour, 4 minute, and -1 for unused. "%m/%d/%Y" therefore gives 1, 2, 0.
        std::array<int, kEntrySlots> order;
        bool twelveHour, amPm, fourDigitYear;
    };
    // The later rows are edge cases. Seconds are scanned with "%*2d", which stores nothing, so
    // they take no slot and leave only their separator in the readable form. An unknown conversion
    // reads as its letter and a lone percent sign at the end as nothing. Six day conversions all
    // reach both strings, but only five slots exist to record them.
    const Case cases[] = {
        {"%I:%M %p", "%2d:%02d %2s", "hh:mm AM/PM", {3, 4, -1, -1, -1}, true, true, false},
        {"%H.%M", "%02d.%02d", "hh.mm", {3, 4, -1, -1, -1}, false, false, false},
        {"%H:%M:%S", "%02d:%02d:%*2d", "hh:mm:", {3, 4, -1, -1, -1}, false, false, false},
        {"%m/%d/%Y", "%2d/%2d/%4d", "MM/DD/YYYY", {1, 2, 0, -1, -1}, false, false, true},
        {"%d.%m.%y", "%2d.%2d.%02d", "DD.MM.YY", {2, 1, 0, -1, -1}, false, false, false},
        {"%A %% %", "%A %% %", "A % ", {-1, -1, -1, -1, -1}, false, false, false},
        {"%d%d%d%d%d%d", "%2d%2d%2d%2d%2d%2d", "DDDDDDDDDDDD", {2, 2, 2, 2, 2}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The strings start with a marker to show that BuildEntryFormats appends to what they hold
        // and does not replace it.
        std::string scan = ">", readable = "<";
        std::array<int, kEntrySlots> order{-1, -1, -1, -1, -1};
        bool twelveHour = false, amPm = false, four = false;
        BuildEntryFormats(c.pattern, scan, readable, order, twelveHour, amPm, four);
        EXPECT_EQ(scan, std::string(">") + c.scan);
        EXPECT_EQ(readable, std::string("<") + c.readable);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(twelveHour, c.twelveHour);
        EXPECT_EQ(amPm, c.amPm);
        EXPECT_EQ(four, c.fourDigitYear);
    }
    // A flag that no conversion sets keeps its value.
    std::string scan, readable;
    std::array<int, kEntrySlots> order{};
    // The loop above starts its flags at false and could not tell a flag left alone from one that
    // was cleared; starting at true can.
    bool twelveHour = true, amPm = true, four = true;
    BuildEntryFormats("%M", scan, readable, order, twelveHour, amPm, four);
    EXPECT_TRUE(twelveHour && amPm && four);
}

TEST(EntryFormatTest, ScanAndPrintKeepToTheirOwnConversions)
{
    int hours = -1, minutes = -1;
    int* const targets[] = {&hours, &minutes};
    std::string word = "AM";
    // The result counts the word as well as the numbers, so two numbers and "pm" give 3. The blank
    // before the 1 is skipped.
    EXPECT_EQ(ScanEntry("%2d:%02d %2s", " 1:05 pm", targets, 2, &word, 3), 3);
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(minutes, 5);
    EXPECT_EQ(word, "pm");
    EXPECT_EQ(ScanEntry("%2d:%02d %2s", "123:4", targets, 2, &word, 3), 1);  // "12", then '3' is no ':'
    // The starred conversion consumes "09" but is neither stored nor counted, so the result is 2
    // and no word buffer is needed.
    EXPECT_EQ(ScanEntry("%02d:%02d:%*2d", "07:08:09", targets, 2, nullptr, 0), 2);
    // Conversions of no entry format stop the scan instead of writing anywhere.
    EXPECT_EQ(ScanEntry("%n%A%s", "anything", targets, 2, &word, 3), 0);

    const int numbers[] = {9, 5};
    // "%2d" pads with a blank and "%02d" with a zero, which is why the hour 9 prints as " 9" here
    // and as "09" in the next check.
    EXPECT_EQ(PrintEntry("%2d:%02d %2s", numbers, 2, "AM"), " 9:05 AM");
    EXPECT_EQ(PrintEntry("%02d.%02d%%", numbers, 2, ""), "09.05%");
    // Unknown conversions print as plain text and take no value.
    EXPECT_EQ(PrintEntry("%n%A%2d", numbers, 2, ""), "nA 9");
}

TEST_F(DateTimeDDXTest, TwelveHourTimesSaveAsSecondsSinceMidnight)
{
    EXPECT_EQ(GetTimeEntryFormat().message, "Please enter a time in the format \"hh:mm AM/PM\".");
    // Twelve AM counts as hour 0, so 12:15 AM is 15 * 60 = 900, while 12:15 PM is 12 * 3600 + 900
    // = 44100.
    EXPECT_EQ(SaveTime("12:15 AM", false), 900);
    EXPECT_EQ(SaveTime("12:15 PM", false), 44100);
    EXPECT_EQ(SaveTime("1:05 pm", false), 13 * 3600 + 5 * 60);
    EXPECT_EQ(SaveTime("11:59 PM", false), 86340);
    // With the end-of-day flag, midnight means the end of the day, 86400, instead of 0. Noon is
    // unaffected by it, as the check on 43200 shows.
    EXPECT_EQ(SaveTime("12:00 AM", true), 86400);
    EXPECT_EQ(SaveTime("12:00 AM", false), 0);
    EXPECT_EQ(SaveTime("12:00 PM", true), 43200);
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST_F(DateTimeDDXTest, BadTimesFailWithTheirMessage)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The first two rows do not fit the pattern, "9:05" because its AM or PM is missing. In "13:00
    // PM" the 13 alone would lie within 0 - 23; it is refused as an hour of the afternoon.
    const Case cases[] = {
        {"9:05", "Please enter a time in the format \"hh:mm AM/PM\"."},
        {"noon", "Please enter a time in the format \"hh:mm AM/PM\"."},
        {"13:00 PM", "Value for hour not in range 0 - 23"},
        {"10:60 AM", "Value for minute not in range 0 - 59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SaveTime(c.text, false), std::nullopt);
        ASSERT_FALSE(prompt.Questions().empty());
        EXPECT_EQ(prompt.Questions().back().text, c.message);
        // The style also carries bits other than the button set, so it is masked before the
        // comparison.
        EXPECT_EQ(prompt.Questions().back().style & MB_TYPEMASK, MB_OK);
    }
}

TEST_F(DateTimeDDXTest, TwentyFourHourTimes)
{
    LocaleValues values;
    // These two values switch the entry pattern to a 24-hour clock with a dot, so texts are typed
    // without AM or PM.
    values.timeFormat = "1";
    values.timeSeparator = ".";
    UseLocale(values);
    EXPECT_EQ(SaveTime("25.00", false), std::nullopt);
    EXPECT_EQ(prompt.Questions().back().text, "Value for hour not in range 0 - 23");
    EXPECT_EQ(SaveTime("0.00", true), 86400);  // the text stays "AM"
    EXPECT_EQ(SaveTime("13.05", true), 47100);

    int32_t value = 9 * 3600 + 5 * 60;
    dialog->exchange = [&](CDataExchange* pDX) { DDX_TimeText(pDX, kTimeEdit, value, false); };
    dialog->Load();
    EXPECT_EQ(dialog->Text(kTimeEdit), "09.05");
}

TEST_F(DateTimeDDXTest, TimesShowInTheLocalePattern)
{
    struct Case {
        int32_t value;
        const char* shown;
    };
    // Both 0 and 86400 show as 12:00 AM, so the text alone does not tell the start of a day from
    // its end. One-digit hours keep a leading blank, as in " 1:05 PM".
    const Case cases[] = {{0, "12:00 AM"}, {86400, "12:00 AM"}, {13 * 3600 + 5 * 60, " 1:05 PM"}, {43200, "12:00 PM"},
                          {11 * 3600 + 59 * 60, "11:59 AM"}};
    for (const Case& c : cases) {
        int32_t value = c.value;
        dialog->exchange = [&](CDataExchange* pDX) { DDX_TimeText(pDX, kTimeEdit, value, false); };
        dialog->Load();
        EXPECT_EQ(dialog->Text(kTimeEdit), c.shown) << c.value;
    }
}

TEST_F(DateTimeDDXTest, DatesAreCheckedAgainstTheirMonth)
{
    EXPECT_EQ(GetDateEntryFormat().message, "Please enter a date in the format \"MM/DD/YYYY\".");
    EXPECT_EQ(SaveDate("2/29/2012")->value, MakeLocalSeconds(2012, 2, 29, 0, 0, 0));
    // A two-digit year is accepted even though the pattern asks for four digits: 99 becomes 1999.
    EXPECT_EQ(SaveDate("12/31/99")->value, MakeLocalSeconds(1999, 12, 31, 0, 0, 0));
    struct Case {
        const char* text;
        const char* message;
    };
    // The upper limit for the day depends on both month and year, so February allows 29 in 2012
    // but 28 in 2011. "1/2" ends before its year and gets the format message, not a range message.
    const Case cases[] = {
        {"2/30/2012", "Value for day not in range 1 - 29"},
        {"2/29/2011", "Value for day not in range 1 - 28"},
        {"4/31/2011", "Value for day not in range 1 - 30"},
        {"13/1/2011", "Value for month not in range 1 - 12"},
        {"1/1/1969", "Value for year not in range 1970 - 2037"},
        {"1/2", "Please enter a date in the format \"MM/DD/YYYY\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SaveDate(c.text), std::nullopt);
        ASSERT_FALSE(prompt.Questions().empty());
        EXPECT_EQ(prompt.Questions().back().text, c.message);
    }
}

TEST_F(DateTimeDDXTest, TwoDigitYearsFallIntoTheCenturiesTheyName)
{
    LocaleValues values;
    values.shortDate = "d.M.yy";
    UseLocale(values);
    // Two-digit years split between 37 and 70: 37 is read as 2037 and 70 as 1970, while 38 falls
    // outside the accepted years.
    EXPECT_EQ(SaveDate("5.1.37")->value, MakeLocalSeconds(2037, 1, 5, 0, 0, 0));
    EXPECT_EQ(SaveDate("5.1.38"), std::nullopt);
    EXPECT_EQ(prompt.Questions().back().text, "Value for year not in range 1970 - 2037");
    EXPECT_EQ(SaveDate("5.1.70")->value, MakeLocalSeconds(1970, 1, 5, 0, 0, 0));

    CDateTime value(MakeLocalSeconds(2012, 3, 4, 15, 0, 0));
    dialog->exchange = [&](CDataExchange* pDX) { DDX_DateText(pDX, kDateEdit, value); };
    dialog->Load();
    EXPECT_EQ(dialog->Text(kDateEdit), " 4. 3.12");
}

TEST_F(DateTimeDDXTest, AFailedCheckKeepsTheDialogOpenWithTheFocusOnTheControl)
{
    int32_t time = 600;
    dialog->exchange = [&](CDataExchange* pDX) { DDX_TimeText(pDX, kTimeEdit, time, false); };
    // SetUp opened the dialog modeless, so that run is ended before DoModal starts another.
    dialog->EndDialog(IDCANCEL);
    bool open = false;
    QWidget* focused = nullptr;
    // DoModal blocks until the dialog closes, so the clicks are queued to run inside its event
    // loop. What they see is kept in locals and checked after it returns.
    QTimer::singleShot(0, [&] {
        dialog->SetDlgItemText(kTimeEdit, "25:00 PM");
        dialog->GetDlgItemAs<QPushButton>(IDOK)->click();
        open = dialog->isVisible();
        focused = dialog->focusWidget();
        // The second click needs a valid time; if it were refused too, the dialog would stay open
        // and DoModal would not return.
        dialog->SetDlgItemText(kTimeEdit, "1:00 AM");
        dialog->GetDlgItemAs<QPushButton>(IDOK)->click();
    });
    EXPECT_EQ(dialog->DoModal(), IDOK);
    EXPECT_TRUE(open);
    EXPECT_EQ(focused, dialog->GetDlgItem(kTimeEdit));
    EXPECT_EQ(time, 3600);
}

TEST_F(DateTimeDDXTest, SpansShowAsHoursAndMinutesOnThePicker)
{
    CDateTimeCtrl* picker = dialog->Picker(kTimePicker);
    // The picker holds only a time of day, so the whole day in 25 hours is not shown and 1:00
    // remains.
    int64_t span = 90000;  // 25 hours
    dialog->exchange = [&](CDataExchange* pDX) { DDX_TimeSpan(pDX, kTimePicker, span); };
    dialog->Load();
    SystemTime shown = Read(picker);
    EXPECT_EQ(shown.hour, 1);
    EXPECT_EQ(shown.minute, 0);
    EXPECT_EQ(shown.year, 1899);

    SetBaseTime(picker, 2, 30, 45);  // the seconds are dropped
    dialog->Save();
    EXPECT_EQ(span, 9000);
}

TEST_F(DateTimeDDXTest, DaysAndTimeClampTheDaysAndIgnoreWhatIsNotANumber)
{
    int64_t span = 3 * 86400 + 4 * 3600 + 5 * 60;
    dialog->exchange = [&](CDataExchange* pDX) { DDX_DaysAndTime(pDX, kDaysEdit, kTimePicker, span); };
    dialog->Load();
    EXPECT_EQ(dialog->Text(kDaysEdit), "3");
    EXPECT_EQ(Read(dialog->Picker(kTimePicker)).hour, 4);

    SetBaseTime(dialog->Picker(kTimePicker), 1, 2, 0);
    struct Case {
        const char* days;
        int64_t span;
    };
    // The picker contributes 1:02, or 3720 seconds, to each row. Too many days are cut to 24853,
    // text without a leading number and negative numbers count as 0, and " 2 days" is read as 2.
    // None of them makes the save fail.
    const Case cases[] = {{"99999", 24853 * 86400LL + 3720}, {"abc", 3720}, {"-4", 3720}, {" 2 days", 2 * 86400 + 3720}};
    for (const Case& c : cases) {
        dialog->SetDlgItemText(kDaysEdit, c.days);
        EXPECT_TRUE(dialog->Save());
        EXPECT_EQ(span, c.span) << c.days;
    }
    // The largest span the two controls can give, 2147385540 seconds, still fits a signed 32-bit
    // number.
    EXPECT_LT(24853 * 86400LL + 23 * 3600 + 59 * 60, INT64_C(1) << 31);
}

TEST_F(DateTimeDDXTest, PickersCarryTimesOfDayDatesAndBoth)
{
    int32_t timeOfDay = 13 * 3600 + 14 * 60 + 15;
    CDateTime when(MakeLocalSeconds(2011, 7, 8, 9, 10, 11));
    dialog->exchange = [&](CDataExchange* pDX) {
        DDX_TimeOfDay(pDX, kTimePicker, timeOfDay);
        DDX_Date(pDX, kDatePicker, when);
    };
    dialog->Load();
    const SystemTime time = Read(dialog->Picker(kTimePicker));
    EXPECT_EQ(time.hour * 3600 + time.minute * 60 + time.second, timeOfDay);
    EXPECT_EQ(Read(dialog->Picker(kDatePicker)).day, 8);
    SetBaseTime(dialog->Picker(kTimePicker), 6, 7, 8);
    dialog->Save();
    EXPECT_EQ(timeOfDay, 6 * 3600 + 7 * 60 + 8);
    // The date picker replaces only the day, so the 9:10:11 already in the variable survives the
    // save.
    EXPECT_EQ(when.value, MakeLocalSeconds(2011, 7, 8, 9, 10, 11));

    dialog->exchange = [&](CDataExchange* pDX) { DDX_DateAndTime(pDX, kDatePicker, kTimePicker, when); };
    dialog->Load();
    // The time picker now carries a date in 1899, yet the saved day must still be 8 July 2011:
    // only its clock part is used.
    SetBaseTime(dialog->Picker(kTimePicker), 22, 0, 5);
    dialog->Save();
    EXPECT_EQ(when.value, MakeLocalSeconds(2011, 7, 8, 22, 0, 5));
}

// Wall-clock values through the pickers in every zone: the pickers apply
// none, so what is shown and saved is what was loaded.
TEST_F(DateTimeDDXTest, PickersCarryTheirValuesInEveryZone)
{
    const int32_t times[] = {0, 75, 4 * 3600 + 56 * 60 + 2, 9 * 3600, 18 * 3600, 86399};
    for (const char* zone : kTestZones) {
        const ScopedTimeZone pinned(zone);
        // The dialog is rebuilt after the zone is pinned, so its pickers are created under the
        // zone being tested.
        dialog = std::make_unique<TimesDialog>();
        dialog->CreateModeless();
        for (const int32_t time : times) {
            SCOPED_TRACE(std::string(zone) + " / " + std::to_string(time));
            int32_t timeOfDay = time;
            // Spans are saved in whole minutes, so the starting value is cut to match: 75 seconds
            // becomes 60.
            int64_t span = int64_t{time} / 60 * 60;
            CDateTime when(MakeLocalSeconds(2026, 12, 1, time / 3600, time / 60 % 60, time % 60));
            const CDateTime loaded = when;
            dialog->exchange = [&](CDataExchange* pDX) {
                DDX_TimeOfDay(pDX, kTimePicker, timeOfDay);
                DDX_DateAndTime(pDX, kDatePicker, kTimePicker, when);
            };
            ASSERT_TRUE(dialog->Load());
            ASSERT_TRUE(dialog->Save());
            EXPECT_EQ(timeOfDay, time);
            EXPECT_EQ(when.value, loaded.value);
            // The span shares the time picker with the two routines above, so it gets an exchange
            // of its own.
            dialog->exchange = [&](CDataExchange* pDX) { DDX_TimeSpan(pDX, kTimePicker, span); };
            ASSERT_TRUE(dialog->Load());
            ASSERT_TRUE(dialog->Save());
            EXPECT_EQ(span, int64_t{time} / 60 * 60);
        }
    }
}

// A date typed over the whole field is read as typed, before the typing
// ends; one that is no date stops the exchange with the date message and
// leaves the member as it was.
TEST_F(DateTimeDDXTest, TypedDatesAreSavedAsTypedOrRefused)
{
    struct Case {
        QString typed;
        std::optional<int64_t> saved;
    };
    const int64_t before = MakeLocalSeconds(2026, 12, 14, 9, 30, 0);
    const Case cases[] = {
        {"1/5/2027", MakeLocalSeconds(2027, 1, 5, 9, 30, 0)},
        {"3/1/2027", MakeLocalSeconds(2027, 3, 1, 9, 30, 0)},
        {"2/30/2027", std::nullopt},
    };
    dialog->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CDateTime when(before);
        dialog->exchange = [&](CDataExchange* pDX) { DDX_DateAndTime(pDX, kDatePicker, kTimePicker, when); };
        ASSERT_TRUE(dialog->Load());
        CDateTimeCtrl* picker = dialog->Picker(kDatePicker);
        // Selecting the whole field first makes the typed text replace the loaded date instead of
        // editing one part of it.
        SelectTimeField(*picker, TimeSelection::CtrlA);
        QTest::keyClicks(picker, c.typed);
        // Questions pile up over the cases, so the count is taken before the save to prove that a
        // refusal asks exactly one more.
        const size_t asked = prompt.Questions().size();
        EXPECT_EQ(dialog->Save(), c.saved.has_value());
        EXPECT_EQ(when.value, c.saved.value_or(before));
        if (!c.saved) {
            ASSERT_EQ(prompt.Questions().size(), asked + 1);
            EXPECT_EQ(prompt.Questions().back().text, GetDateEntryFormat().message);
            EXPECT_EQ(dialog->focusWidget(), picker);
        }
    }
}

}  // namespace
