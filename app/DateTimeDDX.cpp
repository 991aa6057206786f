/*
 * Moves dates, times of day and time spans between a dialog's controls and the program's values.
 * The DDX functions fill the controls when m_bSaveAndValidate is false and read them back when it
 * is true; Fail ends the exchange, so the code after a check counts on it having passed. Edit
 * controls go through an entry format, which is built from the current date or time pattern,
 * cached under a lock until ResetEntryFormats, and then drives both ScanEntry and PrintEntry.
 * DDV_ExistingTime has to run after DDX_DateAndTime, on the value that one stored.
 */
#include "app/DateTimeDDX.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include <QLineEdit>

#include "platform/ui/DateTimeCtrl.h"
#include "platform/ui/Dialog.h"
#include "res/StringTable.h"
#include "res/TextFormat.h"

namespace {

// String table ids. The range text takes the field, low and high; the skipped-time text takes the
// time and the day. The time and date texts end inside an open quotation, which the code completes
// with a pattern or a sample time and the closing quote.
constexpr uint32_t kRangeMessage = 28;
constexpr uint32_t kTimeMessage = 29;
constexpr uint32_t kDateMessage = 30;
constexpr uint32_t kSkippedTimeMessage = 34351;
// The largest span in days that stays below 2^31 seconds.
constexpr int64_t kMaxSpanDays = 24853;
constexpr size_t kPrintLimit = 80;

// The OLE base date, 30 December 1899, on which time-only values sit.
SystemTime BaseDate(int hours, int minutes, int seconds)
{
    SystemTime time;
    time.year = 1899;
    time.month = 12;
    time.day = 30;
    time.hour = static_cast<uint16_t>(hours);
    time.minute = static_cast<uint16_t>(minutes);
    time.second = static_cast<uint16_t>(seconds);
    return time;
}

// A missing control and one of another class both end in the logic_error: that is a mistake in the
// dialog's code, not in the user's input, so it does not go through Fail.
CDateTimeCtrl* Picker(CDataExchange* pDX, int id)
{
    auto* picker = dynamic_cast<CDateTimeCtrl*>(pDX->PrepareCtrl(id));
    if (picker == nullptr)
        throw std::logic_error("date exchange on a control that is not a date or time picker");
    return picker;
}

// Fields of a picker; -1 each when it holds nothing readable.
struct PickerFields {
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
};

// A picker still showing typed text that is not a date or a time ends the
// exchange with the date or time message, the picker focused: its value
// would be another than the one in view.
void CheckTyped(CDataExchange* pDX, CDateTimeCtrl* picker, bool span)
{
    SystemTime time;
    // GetTime serves as the test for readable text here; the time it yields is dropped and the
    // caller reads the picker again.
    if (!pDX->m_bSaveAndValidate || !picker->IsTyping() || picker->GetTime(time))
        return;
    // DDX_DateAndTime prepares both pickers before it checks either, so the failing one has to be
    // named here instead of relying on which was prepared last.
    pDX->m_lastControl = picker;
    if (picker->GetKind() == CDateTimeCtrl::Kind::Date)
        pDX->Fail(GetDateEntryFormat().message);
    if (!span)
        pDX->Fail(GetTimeEntryFormat().message);
    // A span is shown by a sample, 1:30 as this picker would display it, because the time-of-day
    // pattern in the cached message may hold an AM/PM mark that means nothing for a span.
    pDX->Fail(LoadStringResource(kTimeMessage) + picker->ShownAs(1, 30) + "\".");
}

// The fields stay at -1 when the picker gives no time, which keeps that case apart from midnight,
// where hour, minute and second are 0.
PickerFields ReadPicker(const CDateTimeCtrl* picker)
{
    PickerFields fields;
    SystemTime time;
    if (picker->GetTime(time)) {
        fields = PickerFields{time.year, time.month, time.day, time.hour, time.minute, time.second};
    }
    return fields;
}

// Shows only the part of a span below one day, to the minute. For 93784 seconds (1 day, 2:03:04)
// the hours are 26 - 24 = 2 and the minutes 1563 - 1560 = 3; the day and the 4 seconds are
// dropped, and DDX_DaysAndTime shows the day in its own field.
void ShowSpanOnPicker(CDateTimeCtrl* picker, int64_t value)
{
    const int64_t hours = (value / 3600) - (value / 86400) * 24;
    const int64_t minutes = (value / 60) - (value / 3600) * 60;
    picker->SetTime(BaseDate(static_cast<int>(hours), static_cast<int>(minutes), 0));
}

std::string RangeMessage(const char* field, int low, int high)
{
    return FormatText(LoadStringResource(kRangeMessage), {field, std::to_string(low), std::to_string(high)});
}

// The decimal number at the start of text, as a "%d" scan reads it; 0 when
// there is none.
int64_t LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        any = true;
        // Held at 2^40 so that a long run of digits cannot overflow; the caller clamps to a far
        // smaller limit anyway.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT64_C(1) << 40);
    }
    return any ? (negative ? -value : value) : 0;
}

// Builds one cache entry. BuildEntryFormats appends to its outputs, so passing the loaded message
// as the readable text puts the pattern right behind the message's opening words.
EntryFormat BuildCache(const std::string& pattern, uint32_t messageId)
{
    EntryFormat format;
    format.message = LoadStringResource(messageId);
    BuildEntryFormats(pattern, format.scanFormat, format.message, format.fieldOrder, format.twelveHour, format.amPm,
                      format.fourDigitYear);
    format.message += "\".";
    // The readable form alone, for callers that show it.
    std::string scan;
    // The second pass exists only for format.readable; its scan format, order and flags are thrown
    // away.
    std::array<int, kEntrySlots> order{};
    bool a = false, b = false, c = false;
    BuildEntryFormats(pattern, scan, format.readable, order, a, b, c);
    return format;
}

// Guards both pointers. Each is null until its first use and again after ResetEntryFormats.
std::mutex g_formatLock;
std::unique_ptr<EntryFormat> g_timeFormat;
std::unique_ptr<EntryFormat> g_dateFormat;

}  // namespace

// Translates a strftime-like pattern into a scan format, a form for people and the order of the
// number fields. "%I:%M %p" gives "%2d:%02d %2s", "hh:mm AM/PM" and the order hour, minute. The
// outputs are appended to, not cleared, and a flag is written only when its conversion occurs, so
// the caller supplies empty strings and starting flags.
void BuildEntryFormats(const std::string& pattern, std::string& scanFormat, std::string& readable,
                       std::array<int, kEntrySlots>& fieldOrder, bool& twelveHour, bool& amPm, bool& fourDigitYear)
{
    size_t slot = 0;
    // Slots follow the order of the pattern, one for each stored number; numbers beyond
    // kEntrySlots are dropped.
    auto fill = [&](int field) {
        if (slot < kEntrySlots)
            fieldOrder[slot++] = field;
    };
    bool conversion = false;
    for (const char c : pattern) {
        if (!conversion) {
            // The '%' goes into the scan format at once, so the cases below add only what follows
            // it.
            scanFormat += c;
            if (c == '%')
                conversion = true;
            else
                readable += c;
            continue;
        }
        conversion = false;
        switch (c) {
        case 'H':
            scanFormat += "02d";
            readable += "hh";
            fill(kFieldHour);
            twelveHour = false;
            break;
        case 'I':
            scanFormat += "2d";
            readable += "hh";
            fill(kFieldHour);
            twelveHour = true;
            break;
        case 'M':
            scanFormat += "02d";
            readable += "mm";
            fill(kFieldMinute);
            break;
        case 'S':
            // Seconds are read past but not stored: the '*' keeps them out of ScanEntry's count,
            // and they take no slot in the field order.
            scanFormat += "*2d";
            break;
        case 'Y':
            scanFormat += "4d";
            readable += "YYYY";
            fill(kFieldYear);
            fourDigitYear = true;
            break;
        case 'y':
            scanFormat += "02d";
            readable += "YY";
            fill(kFieldYear);
            fourDigitYear = false;
            break;
        case 'd':
            scanFormat += "2d";
            readable += "DD";
            fill(kFieldDay);
            break;
        case 'm':
            scanFormat += "2d";
            readable += "MM";
            fill(kFieldMonth);
            break;
        case 'p':
            scanFormat += "2s";
            readable += "AM/PM";
            amPm = true;
            break;
        // For "%%" the scan format receives both signs and the readable form one.
        default:  // '%' and anything else: the character itself
            scanFormat += c;
            readable += c;
            break;
        }
    }
}

// Builds the entry on first use. The lock covers the building and the lookup, not the caller's
// later use of the returned reference.
const EntryFormat& GetTimeEntryFormat()
{
    std::lock_guard<std::mutex> hold(g_formatLock);
    if (!g_timeFormat)
        g_timeFormat = std::make_unique<EntryFormat>(BuildCache(CDateTime::GetTimeFormat(), kTimeMessage));
    return *g_timeFormat;
}

const EntryFormat& GetDateEntryFormat()
{
    std::lock_guard<std::mutex> hold(g_formatLock);
    if (!g_dateFormat)
        g_dateFormat = std::make_unique<EntryFormat>(BuildCache(CDateTime::GetShortDateFormat(), kDateMessage));
    return *g_dateFormat;
}

// Makes the next use build the formats again from the patterns then in force. It destroys the
// cached entries, so no reference from the two getters may be held across this call.
void ResetEntryFormats()
{
    std::lock_guard<std::mutex> hold(g_formatLock);
    g_timeFormat.reset();
    g_dateFormat.reset();
}

namespace {

// One conversion of an entry format: "%" [*] [0] [width] (d|s|%).
struct Conversion {
    bool skip = false;
    bool zero = false;
    size_t width = 0;
    char kind = 0;  // 0: not one of ours
    size_t length = 0;  // characters of the format it takes, '%' included
};

// Parses the conversion whose '%' stands at index at. "%02d" gives zero, width 2, kind 'd' and
// length 4; "%*2d" gives skip, width 2 and length 4. The length is at least 1 even for an unknown
// conversion, so the callers' loops move on.
Conversion ParseConversion(const std::string& format, size_t at)
{
    Conversion conv;
    size_t i = at + 1;
    if (i < format.size() && format[i] == '%') {
        conv.kind = '%';
        conv.length = 2;
        return conv;
    }
    if (i < format.size() && format[i] == '*') {
        conv.skip = true;
        ++i;
    }
    if (i < format.size() && format[i] == '0') {
        conv.zero = true;
        ++i;
    }
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
        conv.width = conv.width * 10 + static_cast<size_t>(format[i++] - '0');
    if (i < format.size() && (format[i] == 'd' || format[i] == 's'))
        conv.kind = format[i++];
    conv.length = i - at;
    return conv;
}

}  // namespace

// Works like sscanf for the conversions ParseConversion knows and returns how many values were
// stored, stopping at the first mismatch. "%2d:%02d %2s" on "9:05 pm" gives 9, 5 and "pm" and
// returns 3; on "123" it reads 12, finds '3' instead of ':' and returns 1. Text left over after
// the format is ignored.
int ScanEntry(const std::string& format, const std::string& text, int* const numbers[], size_t numberCount,
              std::string* word, size_t wordSize)
{
    int stored = 0;
    size_t numberIndex = 0;
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
    };
    for (size_t f = 0; f < format.size();) {
        const char c = format[f];
        // A blank in the format matches any run of blanks in the text, also none, so "9:05pm" is
        // read as well as "9:05 pm".
        if (std::isspace(static_cast<unsigned char>(c))) {
            skipBlanks();
            ++f;
            continue;
        }
        if (c != '%') {
            if (pos >= text.size() || text[pos] != c)
                return stored;
            ++pos;
            ++f;
            continue;
        }
        const Conversion conv = ParseConversion(format, f);
        f += conv.length;
        if (conv.kind == 0)
            return stored;
        skipBlanks();
        if (conv.kind == '%') {
            if (pos >= text.size() || text[pos] != '%')
                return stored;
            ++pos;
            continue;
        }
        // Without a width the whole text is the limit. A sign counts towards the width, as the
        // comparison starts from start.
        const size_t limit = conv.width == 0 ? text.size() : conv.width;
        const size_t start = pos;
        if (conv.kind == 'd') {
            size_t end = pos;
            bool negative = false;
            if (end < text.size() && end - start < limit && (text[end] == '-' || text[end] == '+'))
                negative = text[end++] == '-';
            const size_t digitsStart = end;
            int64_t value = 0;
            while (end < text.size() && end - start < limit && std::isdigit(static_cast<unsigned char>(text[end]))) {
                // The cap keeps the number within int, also once it is negated, however many
                // digits are typed.
                value = std::min<int64_t>(value * 10 + (text[end] - '0'), INT32_MAX);
                ++end;
            }
            // A sign with no digit behind it is not a number and ends the scan.
            if (end == digitsStart)
                return stored;
            pos = end;
            if (!conv.skip) {
                // A null target still uses up its place and counts as stored, so the later numbers
                // reach their own targets and the callers' count checks hold.
                if (numberIndex < numberCount && numbers[numberIndex] != nullptr)
                    *numbers[numberIndex] = static_cast<int>(negative ? -value : value);
                ++numberIndex;
                ++stored;
            }
        } else {
            size_t end = pos;
            while (end < text.size() && end - start < limit && !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
            if (end == start)
                return stored;
            if (!conv.skip) {
                if (word != nullptr)
                    *word = text.substr(start, std::min(end - start, wordSize > 0 ? wordSize - 1 : 0));
                ++stored;
            }
            pos = end;
        }
    }
    return stored;
}

// The counterpart of ScanEntry: the same format string, with the numbers in the order of the
// format. Widths are minimums here, so longer values are not cut; a number missing from the array
// prints as 0, and skipped conversions print nothing and use up no number.
std::string PrintEntry(const std::string& format, const int* numbers, size_t numberCount, const std::string& word)
{
    std::string out;
    size_t numberIndex = 0;
    for (size_t f = 0; f < format.size();) {
        if (format[f] != '%') {
            out += format[f++];
            continue;
        }
        const Conversion conv = ParseConversion(format, f);
        f += conv.length;
        if (conv.kind == '%') {
            out += '%';
        } else if (conv.kind == 'd' && !conv.skip) {
            const int value = numberIndex < numberCount ? numbers[numberIndex] : 0;
            ++numberIndex;
            // Widened before the negation, because the lowest int has no positive counterpart in
            // int.
            std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
            const size_t signWidth = value < 0 ? 1 : 0;
            if (digits.size() + signWidth < conv.width) {
                const size_t pad = conv.width - digits.size() - signWidth;
                // Zeros go between sign and digits, blanks before the sign: -5 with "%03d" prints
                // "-05", and 9 with "%2d" prints " 9".
                if (conv.zero)
                    digits = std::string(pad, '0') + digits;
                else
                    out += std::string(pad, ' ');
            }
            if (value < 0)
                out += '-';
            out += digits;
        } else if (conv.kind == 's' && !conv.skip) {
            if (word.size() < conv.width)
                out += std::string(conv.width - word.size(), ' ');
            out += word;
        }
        // Anything else prints nothing.
    }
    if (out.size() > kPrintLimit)
        out.resize(kPrintLimit);
    return out;
}

void DDX_TimeOfDay(CDataExchange* pDX, int id, int32_t& value)
{
    CDateTimeCtrl* picker = Picker(pDX, id);
    if (!pDX->m_bSaveAndValidate) {
        std::tm parts{};
        CDateTime(static_cast<int64_t>(value)).ToTm(&parts);
        picker->SetTime(BaseDate(parts.tm_hour, parts.tm_min, parts.tm_sec));
        return;
    }
    CheckTyped(pDX, picker, false);
    const PickerFields fields = ReadPicker(picker);
    // 14:30:15 becomes 50400 + 1800 + 15 = 52215 seconds since midnight. A picker with nothing
    // readable gives -3661, from its three fields of -1.
    value = fields.hour * 3600 + fields.minute * 60 + fields.second;
}

void DDX_Date(CDataExchange* pDX, int id, CDateTime& value)
{
    CDateTimeCtrl* picker = Picker(pDX, id);
    if (!pDX->m_bSaveAndValidate) {
        COleDateTime date;
        CDateTime::ToOleDate(value.value, date);
        picker->SetTime(date);
        return;
    }
    CheckTyped(pDX, picker, false);
    COleDateTime date;
    // Without a date in the picker the value keeps what it had.
    if (picker->GetTime(date))
        CDateTime::FromOleDate(date, value.value);
}

void DDX_DateAndTime(CDataExchange* pDX, int dateId, int timeId, CDateTime& value)
{
    CDateTimeCtrl* datePicker = Picker(pDX, dateId);
    CDateTimeCtrl* timePicker = Picker(pDX, timeId);
    if (!pDX->m_bSaveAndValidate) {
        COleDateTime date;
        CDateTime::ToOleDate(value.value, date);
        // Both pickers receive the full date and time; on the way back only the day is taken from
        // the one and only the time from the other.
        datePicker->SetTime(date);
        timePicker->SetTime(date);
        return;
    }
    CheckTyped(pDX, datePicker, false);
    CheckTyped(pDX, timePicker, false);
    const PickerFields day = ReadPicker(datePicker);
    const PickerFields time = ReadPicker(timePicker);
    // Starts invalid and turns valid only if both pickers were readable and the parts form a real
    // date. The casts above turn -1 into 65535, so the test has to look at the signed fields
    // before it converts the parts.
    COleDateTime joined{0.0, OleDateStatus::Invalid};
    SystemTime parts;
    parts.year = static_cast<uint16_t>(day.year);
    parts.month = static_cast<uint16_t>(day.month);
    parts.day = static_cast<uint16_t>(day.day);
    parts.hour = static_cast<uint16_t>(time.hour);
    parts.minute = static_cast<uint16_t>(time.minute);
    parts.second = static_cast<uint16_t>(time.second);
    OleDate date = 0;
    if (day.year >= 0 && time.hour >= 0 && SystemTimeToOleDate(parts, date))
        joined = COleDateTime{date, OleDateStatus::Valid};
    CDateTime::FromOleDate(joined, value.value);
}

// Compares the time of day in the stored value with the one in the picker and fails when they
// differ. Where the clock jumps from 2:00 to 3:00, a typed 2:30 is stored as 3:30: 12600 seconds
// against 9000.
void DDV_ExistingTime(CDataExchange* pDX, int dateId, int timeId, const CDateTime& value)
{
    if (!pDX->m_bSaveAndValidate)
        return;
    // The date and time fields become local seconds through the zone's
    // calendar, which moves a time the clock skips on by the lost time: the
    // value then shows another time of day than the picker.
    const PickerFields date = ReadPicker(Picker(pDX, dateId));
    CDateTimeCtrl* picker = Picker(pDX, timeId);  // the one a failure is about
    const PickerFields typed = ReadPicker(picker);
    if (typed.hour < 0 || date.year < 0)
        return;
    // The added day keeps the remainder positive for values before 1970: -3600 gives 82800, which
    // is 23:00.
    const int64_t timeOfDay = (value.value % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    if (timeOfDay == int64_t{typed.hour} * 3600 + int64_t{typed.minute} * 60 + typed.second)
        return;
    const std::string day = CDateTime(value.value - timeOfDay).FormatShortDate();
    pDX->Fail(FormatText(LoadStringResource(kSkippedTimeMessage), {picker->ShownAs(typed.hour, typed.minute), day}));
}

// Exchanges a span shorter than a day, in whole minutes; seconds are lost in both directions.
void DDX_TimeSpan(CDataExchange* pDX, int id, int64_t& value)
{
    CDateTimeCtrl* picker = Picker(pDX, id);
    if (!pDX->m_bSaveAndValidate) {
        ShowSpanOnPicker(picker, value);
        return;
    }
    CheckTyped(pDX, picker, true);
    const PickerFields fields = ReadPicker(picker);
    value = int64_t{fields.hour} * 3600 + int64_t{fields.minute} * 60;
}

void DDX_DaysAndTime(CDataExchange* pDX, int daysId, int timeId, int64_t& value)
{
    pDX->PrepareEditCtrl(daysId);
    CDateTimeCtrl* picker = Picker(pDX, timeId);
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(daysId, std::to_string(value / 86400));
        ShowSpanOnPicker(picker, value);
        return;
    }
    // The leading number counts, so "12 days" gives 12; no number or a negative one gives 0. At
    // the upper limit, with 23:59 added, the span is 2147385540 seconds, still below 2^31.
    const int64_t days = std::clamp<int64_t>(LeadingNumber(pDX->m_pDlgWnd->GetDlgItemText(daysId)), 0, kMaxSpanDays);
    CheckTyped(pDX, picker, true);
    const PickerFields fields = ReadPicker(picker);
    value = days * 86400 + int64_t{fields.hour} * 3600 + int64_t{fields.minute} * 60;
}

// Exchanges a time of day as text in the current time pattern. With endOfDay, midnight is read as
// 86400, the end of the day, instead of 0. The value is assigned last, so a failed check leaves it
// as it was.
void DDX_TimeText(CDataExchange* pDX, int id, int32_t& value, bool endOfDay)
{
    pDX->PrepareEditCtrl(id);
    const EntryFormat& format = GetTimeEntryFormat();
    const bool twelveHourAmPm = format.twelveHour && format.amPm;
    int fields[kEntrySlots] = {0, 0, 0, 0, 0};
    // Finds the cell in fields for the i-th number of the format, or null if that slot names no
    // known field.
    auto slot = [&](size_t i) -> int* {
        const int field = format.fieldOrder[i];
        return field >= 0 && field < static_cast<int>(kEntrySlots) ? &fields[field] : nullptr;
    };
    if (!pDX->m_bSaveAndValidate) {
        const uint32_t seconds = static_cast<uint32_t>(value);
        // The remainder shows 86400 as midnight, which reading with endOfDay turns back into
        // 86400.
        fields[kFieldHour] = static_cast<int>((seconds / 3600) % 24);
        fields[kFieldMinute] = static_cast<int>((seconds / 60) % 60);
        std::string amPm = "AM";
        if (twelveHourAmPm) {
            // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM: noon first becomes 0 here and
            // then 12 again below.
            if (fields[kFieldHour] > 11) {
                amPm = "PM";
                fields[kFieldHour] -= 12;
            }
            if (fields[kFieldHour] == 0)
                fields[kFieldHour] = 12;
        }
        const int* first = slot(0);
        const int* second = slot(1);
        const int numbers[2] = {first != nullptr ? *first : 0, second != nullptr ? *second : 0};
        pDX->m_pDlgWnd->SetDlgItemText(id, PrintEntry(format.scanFormat, numbers, 2, amPm));
        return;
    }

    // Stays "AM" when the pattern has no AM/PM mark, so that 00:00 in a 24-hour pattern also
    // passes the endOfDay test below.
    std::string amPm = "AM";
    int* const targets[2] = {slot(0), slot(1)};
    const int converted =
        ScanEntry(format.scanFormat, pDX->m_pDlgWnd->GetDlgItemText(id), targets, 2, &amPm, 3);
    // Hour and minute, plus the mark if the pattern has one.
    if (converted != (format.amPm ? 3 : 2))
        pDX->Fail(format.message);
    int hours = fields[kFieldHour];
    const int minutes = fields[kFieldMinute];
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. A word that does not start with P
    // counts as AM. The range check comes after this, so 13 PM turns into 25 and is refused.
    if (twelveHourAmPm) {
        if (!amPm.empty() && (amPm[0] == 'P' || amPm[0] == 'p')) {
            if (hours != 12)
                hours += 12;
        } else if (hours == 12) {
            hours = 0;
        }
    }
    if (hours < 0 || hours > 23)
        pDX->Fail(RangeMessage("hour", 0, 23));
    if (minutes < 0 || minutes > 59)
        pDX->Fail(RangeMessage("minute", 0, 59));
    int32_t seconds = hours * 3600 + minutes * 60;
    if (seconds == 0 && endOfDay && !amPm.empty() && (amPm[0] == 'A' || amPm[0] == 'a'))
        seconds = 86400;
    value = seconds;
}

// Exchanges a date as text in the current short date pattern. The value is assigned only after
// year, month and day have passed, in that order, and then holds midnight of that day.
void DDX_DateText(CDataExchange* pDX, int id, CDateTime& value)
{
    pDX->PrepareEditCtrl(id);
    const EntryFormat& format = GetDateEntryFormat();
    int fields[kEntrySlots] = {0, 0, 0, 0, 0};
    auto slot = [&](size_t i) -> int* {
        const int field = format.fieldOrder[i];
        return field >= 0 && field < static_cast<int>(kEntrySlots) ? &fields[field] : nullptr;
    };
    if (!pDX->m_bSaveAndValidate) {
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        SplitLocalSeconds(value.value, year, month, day, hour, minute, second);
        fields[kFieldYear] = format.fourDigitYear ? year : year % 100;
        fields[kFieldMonth] = month;
        fields[kFieldDay] = day;
        int numbers[3] = {0, 0, 0};
        // The numbers are laid out in the pattern's order, so day, month and year land where the
        // pattern wants them.
        for (size_t i = 0; i < 3; ++i) {
            if (const int* field = slot(i))
                numbers[i] = *field;
        }
        pDX->m_pDlgWnd->SetDlgItemText(id, PrintEntry(format.scanFormat, numbers, 3, std::string()));
        return;
    }

    int* const targets[3] = {slot(0), slot(1), slot(2)};
    if (ScanEntry(format.scanFormat, pDX->m_pDlgWnd->GetDlgItemText(id), targets, 3, nullptr, 0) < 3)
        pDX->Fail(format.message);
    int year = fields[kFieldYear];
    const int month = fields[kFieldMonth];
    const int day = fields[kFieldDay];
    // Short years are completed whether or not the pattern asks for four digits: 97 becomes 1997
    // and 5 becomes 2005. 39 to 69 stay as typed and fail the range check, as does 38, which
    // becomes 2038.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 38)
        year += 2000;
    if (year < 1970 || year > 2037)
        pDX->Fail(RangeMessage("year", 1970, 2037));
    int lastDay = 0;
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        lastDay = 31;
        break;
    case 4: case 6: case 9: case 11:
        lastDay = 30;
        break;
    case 2:
        // Division by 4 is enough because the year is already known to lie within 1970 to 2037,
        // where the only century year, 2000, is a leap year. A wider range would need the full
        // rule.
        lastDay = year % 4 == 0 ? 29 : 28;
        break;
    // Fail does not come back, so the day check below is not reached with lastDay still 0.
    default:
        pDX->Fail(RangeMessage("month", 1, 12));
    }
    if (day < 1 || day > lastDay)
        pDX->Fail(RangeMessage("day", 1, lastDay));
    value = CDateTime(MakeLocalSeconds(year, month, day, 0, 0, 0));
}
